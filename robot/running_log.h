// RunningLog: the log kept on disk as it is written, so a crash or a power cut loses at most the
// line being written.
//
// Each line is appended to `监控记录/<date> 运行记录.txt` in the run folder (date as
// '2016年05月03日', one file per day, code page 936 bytes as the log box holds them) and flushed to
// the disk before Append returns. The folder is made when it is missing. The copy of the whole log
// box written at exit (`<stamp>.txt` in the same folder) is another file and stays as it is.
//
// Threads: any; one mutex keeps lines whole and in order. Failure: Append returns the operator's
// message the first time a line cannot be written (and again after a line could be written), ""
// otherwise; the line is then only in the log box.
#ifndef QUNBOT_ROBOT_RUNNING_LOG_H_
#define QUNBOT_ROBOT_RUNNING_LOG_H_

#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

namespace qunbot {

class RunningLog {
 public:
  explicit RunningLog(std::filesystem::path runDir) : runDir_(std::move(runDir)) {}

  // Appends `line` (a whole log line, "\r\n" included) to today's file.
  std::string Append(const std::string& line);
  // The file that a line written on `day` goes to.
  std::filesystem::path FileFor(const std::tm& day) const;

 private:
  const std::filesystem::path runDir_;
  std::mutex mutex_;
  bool failing_ = false;  // guarded by mutex_: the last line could not be written
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RUNNING_LOG_H_
