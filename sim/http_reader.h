// HttpReader: reads HTTP/1.1 requests (head, then a Content-Length or chunked body) from a byte
// stream that a callback fills, keeping header order and body bytes exactly as sent.
//
// One reader per connection, used by one thread. Read() returns kRequest with `req` filled,
// kEnd when the stream ended cleanly between requests, kTooLarge for a head over 64 KiB or a body
// over 64 MiB, and kBroken for anything malformed or cut short. `continueHook` is called once
// before the body is read when the request asked for "100-continue" and nothing of the body has
// arrived yet; returning false stops with kBroken.
#ifndef QUNBOT_SIM_HTTP_READER_H_
#define QUNBOT_SIM_HTTP_READER_H_

#include <cstddef>
#include <functional>
#include <string>

#include "sim/tls_server.h"

namespace qunbot::sim {

class HttpReader {
 public:
  enum Result { kRequest, kEnd, kTooLarge, kBroken };
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  static constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

  // `fill` appends the next bytes to its argument and returns false at the end of the stream.
  explicit HttpReader(std::function<bool(std::string&)> fill) : fill_(std::move(fill)) {}

  Result Read(HttpRequest& req, const std::function<bool()>& continueHook = {});

 private:
  bool ReadUntil(const std::string& delimiter, std::size_t limit, std::string& out);
  bool ReadExactly(std::size_t n, std::string& out);
  Result ReadChunked(std::string& body);

  std::function<bool(std::string&)> fill_;
  std::string buffer_;
};

// True when both names are equal ignoring ASCII case.
bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_HTTP_READER_H_
