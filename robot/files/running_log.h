// RunningLog: the log kept on disk as it is written, so a crash or a power cut loses at most the
// line being written, and every line is in the file whole or not at all (a full disk cuts none in
// two: robot/files/durable_file.h).
//
// Each line is appended to `监控记录/<date> 运行记录.txt` in the run folder (date as
// '2016年05月03日', one file per day) and flushed to the disk before Append returns. The folder is
// made when it is missing. The lines are the log's local text as it is (GB18030: code page 936's
// bytes for every GBK character, so a reader of code page 936 reads those lines as before, and
// every other character kept), so the file loses nothing the log box shows. The copy of the whole
// log box written at exit (`<stamp>.txt` in the same folder) is another file and stays in code
// page 936 (a character it lacks becomes "?"), as earlier versions wrote it.
//
// Threads: any; one mutex keeps lines whole and in order. Failure: Append returns the operator's
// message the first time a line cannot be written (and again after a line could be written), ""
// otherwise; the line is then only in the log box.
#ifndef QUNBOT_ROBOT_FILES_RUNNING_LOG_H_
#define QUNBOT_ROBOT_FILES_RUNNING_LOG_H_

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

#endif  // QUNBOT_ROBOT_FILES_RUNNING_LOG_H_
