// Demo: `qunbot --demo` plays a lively group for a newcomer against a local simulator.
//
// Prepare starts the simulator on a free loopback port (certificates made fresh), builds a run
// folder of the demo's own (sample pictures in 图片 drawn here, a few questions in 智能回复, the
// exit folders) and points the program at both. Run, after the robot has started, confirms the
// QR scan after a few seconds, sets the demo's settings and an admin once the group list is
// filled, tells the newcomer in the log to tick the demo group (and ticks it itself when nobody
// has within 40 s), and then plays one event every few seconds: invitations by the admin and by
// a member, an advert, an over-long text, a link, pictures, a question to the robot, a friend
// request, "邀请排行", "邀请查询" and an admin's removal command.
//
// Threads: create and use on the window thread; the script runs on a window timer and only
// injects events into the simulator and changes controls through the window port (a window-thread
// call runs at once). Failure: Prepare returns false and says why in `error`.
#ifndef QUNBOT_APP_DEMO_H_
#define QUNBOT_APP_DEMO_H_

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "app/robot_app.h"

namespace qunbot {

namespace sim {
class ChatSim;
}

class Demo : public QObject {
  Q_OBJECT
 public:
  Demo();
  ~Demo() override;

  bool Prepare(AppOptions* options, std::string* error);
  void Run(RobotApp& robot);

  const std::filesystem::path& RunDir() const { return runDir_; }

 private:
  void Step();
  void PlayNext();
  void Log(const std::string& utf8);

  std::unique_ptr<sim::ChatSim> sim_;
  std::filesystem::path runDir_;
  RobotApp* robot_ = nullptr;
  QTimer timer_;
  int seconds_ = 0;
  int stage_ = 0;       // 0 login, 1 waiting for the group list, 2 waiting for the tick, 3 playing
  int event_ = 0;       // next event of the script
  int nextEventAt_ = 0;
  int tickWaitStart_ = 0;
  static constexpr int kTickWaitSeconds = 40;  // then the demo ticks the group itself
  std::string group_;   // the demo group's user name
};

}  // namespace qunbot

#endif  // QUNBOT_APP_DEMO_H_
