// Demo: `qunbot --demo` plays a lively group for a newcomer against a local simulator, with the
// window or headless (the narration then reads on the console).
//
// Prepare starts the simulator on a free loopback port (certificates made fresh); the run folder is
// the one given (--run-dir) or a new folder of its own under the temp folder, so two demos never
// share one, and nothing is deleted. Fill (after the program holds the folder's lock) points the
// program at the simulator (service.ini in the folder) and adds what is missing: sample pictures
// in 图片, a few questions in 智能回复, the exit folders. Run, once the robot has started, plays the script on a worker of its own: the QR
// scan is confirmed after a few seconds; once the group list is filled the demo's settings and an
// admin are set and the newcomer is told to tick the demo group (the demo ticks it itself when
// nobody has within 40 s, at once headless); then one event every few seconds: invitations by the
// admin (the second one brings the every-2-joins message) and by a member, an advert, an over-long
// text, a link, pictures, a question to the robot, a friend request, "邀请排行", "邀请查询" and an
// admin's removal command. Every step is narrated in the robot's log ("【演示】…"), and whatever the
// robot does in the group (a text, a picture, a removal) is shown there as it happens
// ("【群里】小助手：…"). Headless, the narration speaks of the terminal and the web console (and
// explains the console's address line), never of the window.
//
// Threads: Prepare, Fill and Run on the program's main thread; the script on the demo's worker,
// acting on the robot only through its model and the simulator's control calls. The destructor
// stops the script and the simulator. Failure: Prepare and Fill return false and say why.
#ifndef QUNBOT_APP_DEMO_H_
#define QUNBOT_APP_DEMO_H_

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/robot_app.h"

namespace qunbot {

namespace sim {
class ChatSim;
}

class Demo {
 public:
  Demo();
  ~Demo();

  // `runDir`: the folder asked for, or empty for a new one (RunDir() names it); starts the simulator.
  bool Prepare(const std::filesystem::path& runDir, std::string* error);
  // Writes the service file and what the folder lacks; fills options->service and runDir.
  bool Fill(AppOptions* options, std::string* error);
  // `waitForTickSeconds`: how long the newcomer has to tick the group before the demo does;
  // `headless`: the narration is read on a terminal, beside the web console.
  void Run(Robot& robot, int waitForTickSeconds, bool headless);
  // Stops the script (before the robot goes away).
  void Stop();

  const std::filesystem::path& RunDir() const { return runDir_; }

 private:
  void Play(std::stop_token stop, Robot& robot, int waitForTickSeconds);
  void PlayEvent(Robot& robot, int event);
  // Shows in the log what the robot did in the simulated chats since the last call.
  void ShowWhatTheRobotDid(Robot& robot);

  std::unique_ptr<sim::ChatSim> sim_;
  std::filesystem::path runDir_;
  std::string group_;  // the demo group's user name
  bool headless_ = false;
  std::map<std::string, std::string> nickNames_;  // user name → nickname of those the demo added
  // How many of the simulator's sent texts, pictures and removals were shown (script's worker).
  size_t textsShown_ = 0, imagesShown_ = 0, removalsShown_ = 0;
  std::jthread script_;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_DEMO_H_
