// TerminalView: the robot's view on a terminal, for `qunbot --headless`.
//
// Every log line is written to the output with its time, as it is logged (UTF-8, one line each);
// a notice ("友情提示") too. When the model shows a login QR code it is printed in half blocks
// (app/terminal_qr.h), with ANSI colours when the output is a terminal, and saved as 登录二维码.png in
// the run folder; a code the decoder cannot read is only saved, and the output says where. The
// scanning account's avatar is not shown.
// Balloons and the alert sound have no terminal form: their words are in the log lines already.
//
// Threads: the model calls the view on the thread of each change; one mutex keeps what it writes
// whole and in order. Writing never waits for anything but the output stream.
#ifndef QUNBOT_APP_TERMINAL_VIEW_H_
#define QUNBOT_APP_TERMINAL_VIEW_H_

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "robot/state/robot_model.h"

namespace qunbot {

class TerminalView {
 public:
  TerminalView(RobotModel& model, std::filesystem::path runDir, std::FILE* out);
  ~TerminalView();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // The file the QR code is saved in.
  static std::filesystem::path QrFile(const std::filesystem::path& runDir);

 private:
  void OnChange(const Change& change);
  void Write(const std::string& utf8);

  RobotModel& model_;
  const std::filesystem::path runDir_;
  std::FILE* out_;
  const bool colours_;
  int listener_ = 0;
  std::mutex mutex_;  // keeps each write whole
};

}  // namespace qunbot

#endif  // QUNBOT_APP_TERMINAL_VIEW_H_
