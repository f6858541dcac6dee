// RuleEnv: what every rule of the robot works with, and the small reporting steps they share.
//
// A RuleEnv is made by the worker that runs the rules (the message loop, the timed broadcast) for
// one message or one broadcast and lives on that worker's stack. It reads `state`, one consistent
// snapshot of the model taken before the rules run (a setting edited meanwhile counts from the next
// message), and writes every effect into the model: log lines, balloons, the alert sound, counters,
// rows. It borrows the shared context (model, store, clock, run folder) and the chat service; it
// owns nothing and keeps no state of its own.
//
// Threads: used by one worker at a time. The model, the store and the service guard themselves;
// no lock is held here. Nothing fails: a picture that is missing or empty is not sent, and the log
// says which file it was.
#ifndef QUNBOT_ROBOT_RULES_RULE_ENV_H_
#define QUNBOT_ROBOT_RULES_RULE_ENV_H_

#include <filesystem>
#include <string>

#include "robot/session/chat_service.h"
#include "robot/robot_context.h"

namespace qunbot {

struct RuleEnv {
  RobotContext& context;
  ChatService& service;
  const RobotState& state;
  // The group the rules work for (its name, 群名称); empty outside a group (a friend request).
  std::string groupName = {};

  RobotModel& model() const { return context.model; }
  InvitationStore& store() const { return *context.store; }

  // The same environment for the rules of one group.
  RuleEnv ForGroup(const std::string& name) const { return {context, service, state, name}; }

  // This group's value of a setting: its own where it has one, else the common one.
  bool On(Setting setting) const { return state.settings.On(setting, groupName); }
  const std::string& Text(Setting setting) const { return state.settings.Text(setting, groupName); }
  int Number(Setting setting) const { return state.settings.Number(setting, groupName); }

  // The log line of `text` (which carries its own "\r\n"; robot/files/log_line.h), appended to the log.
  void Log(const std::string& text) const;
  // A balloon notice; kind 1 information, 2 warning.
  void Balloon(const std::string& title, const std::string& text, int kind) const;
  void AlertSound() const;
  // Waits `ms` as part of the handling (a stop does not cut it short).
  void Pause(int ms) const;
  // The run folder's 图片/<name>.JPG, and its bytes (empty when the file is missing).
  std::filesystem::path PicturePath(const std::string& name) const;
  std::string Picture(const std::string& name) const;
  // Sends the picture 图片/<name>.JPG to `receiver`; true when the service took it. A picture that
  // is missing or empty is not sent: the log says "图片/<name>.JPG 不存在" (or "是空文件", or that
  // no name is set) and the result is false, so the caller's failure report follows.
  bool SendPicture(const std::string& receiver, const std::string& name) const;
  // After a removal: the member list drops the rows of that member in that group.
  void DropRemovedMember(const std::string& group, const std::string& userName) const;
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_RULE_ENV_H_
