// RunningLog: the log kept on disk as it is written, so a crash or a power cut loses at most the
// line being written, and every line is in the file whole or not at all (a full disk cuts none in
// two: robot/files/durable_file.h).
//
// Each line is appended to `监控记录/<date> 运行记录.txt` in the run folder (date as
// '2016年05月03日', one file per day) and flushed to the disk before Append returns. The folder is
// made when it is missing. The lines are UTF-8, so `tail -f` in a terminal and any editor read
// them, every character of the log box included (emoji, Korean…). The copy of the whole log box
// written at exit (`<stamp>.txt` in the same folder) is another file and stays in code page 936 (a
// character it lacks becomes "?"), as earlier versions wrote it.
//
// A day's file that an earlier version began (its lines GB18030, which is not UTF-8) is left as it
// is: the lines of that day go on in `<date> 运行记录(UTF-8).txt` beside it, so each file is in one
// encoding from its first line to its last. Whether today's file is such a file is decided once,
// at the day's first line, on the file's first 64 KiB.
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
  // The day's file that a line written on `day` goes to, unless an earlier version began it.
  std::filesystem::path FileFor(const std::tm& day) const;
  // The file that takes the day's lines when an earlier version began FileFor(day).
  std::filesystem::path Utf8FileFor(const std::tm& day) const;

 private:
  // The file today's lines go to (under mutex_).
  const std::filesystem::path& TargetLocked(const std::tm& today);

  const std::filesystem::path runDir_;
  std::mutex mutex_;
  bool failing_ = false;  // guarded by mutex_: the last line could not be written
  // Guarded by mutex_: the day's file looked at, and where that day's lines go.
  std::filesystem::path dayFile_, target_;
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_RUNNING_LOG_H_
