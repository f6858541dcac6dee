// Status: the outcome of an engine call, ok or an error kind with a one-line message.
//
// A plain value; any thread. The engine never throws across its public functions: every
// failure is a Status whose message names what went wrong (and where, for corrupt files).
#ifndef QUNBOT_STORAGE_JET_STATUS_H_
#define QUNBOT_STORAGE_JET_STATUS_H_

#include <string>
#include <utility>

namespace qunbot::jet {

class Status {
 public:
  enum class Code { kOk, kNotFound, kCorruption, kNotSupported, kInvalidArgument, kIOError,
                    kBusy };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status NotFound(std::string m) { return Status(Code::kNotFound, std::move(m)); }
  static Status Corruption(std::string m) { return Status(Code::kCorruption, std::move(m)); }
  static Status NotSupported(std::string m) { return Status(Code::kNotSupported, std::move(m)); }
  static Status InvalidArgument(std::string m) {
    return Status(Code::kInvalidArgument, std::move(m));
  }
  static Status IOError(std::string m) { return Status(Code::kIOError, std::move(m)); }
  // Another program holds the database's lock: nothing was done, trying again later may work.
  static Status Busy(std::string m) { return Status(Code::kBusy, std::move(m)); }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  // "corrupt file: …", "not supported: …" and so on; "ok" for success.
  std::string ToString() const;

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}
  Code code_ = Code::kOk;
  std::string message_;
};

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_STATUS_H_
