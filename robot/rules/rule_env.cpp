/*
 * Implements the reporting and picture steps the rules share; each one forwards to the model, the
 * clock or the service from the borrowed context.
 */
#include "robot/rules/rule_env.h"

#include <filesystem>

#include "net/text_helpers.h"
#include "robot/files/log_line.h"

namespace qunbot {

void RuleEnv::Log(const std::string& text) const { model().Log(text); }

void RuleEnv::Balloon(const std::string& title, const std::string& text, int kind) const {
  model().Balloon(title, text, kind);
}

void RuleEnv::AlertSound() const { model().Sound(); }

void RuleEnv::Pause(int ms) const { context.clock->WaitFor({}, ms); }

std::filesystem::path RuleEnv::PicturePath(const std::string& name) const {
  // The name is a setting's local text; the file system speaks UTF-8 (or UTF-16 on Windows,
  // which a u8 path converts to).
  const std::string utf8 = LocalToUtf8(name + ".JPG");
  // For the name 欢迎 the path is <run folder>/图片/欢迎.JPG.
  return context.runDir / std::filesystem::path(u8"图片") / std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string RuleEnv::Picture(const std::string& name) const { return ReadFileBytes(PicturePath(name)); }

bool RuleEnv::SendPicture(const std::string& receiver, const std::string& name) const {
  if (name.empty()) {
    Log("没有填写图片名称，图片未发送\r\n");
    return false;
  }
  const std::string bytes = Picture(name);
  if (bytes.empty()) {
    std::error_code error;
    // Only used to word the log line; the error_code form does not throw, and a failed check is
    // reported as 不存在.
    const bool exists = std::filesystem::exists(PicturePath(name), error);
    Log("图片/" + name + ".JPG" + (exists ? " 是空文件或无法读取" : " 不存在") + "，图片未发送\r\n");
    return false;
  }
  // Only a result of 1 from the service counts as sent.
  return service.SendImage(receiver, bytes) == 1;
}

void RuleEnv::DropRemovedMember(const std::string& group, const std::string& userName) const {
  model().DropMemberRows(group, userName);
  context.counters.CountRemoval();
  // Statistics take the time from the clock, this environment's group name and the current counted
  // rule.
  context.statistics.CountRemoval(context.clock->Now(), groupName, CountedRule::Current());
}


}  // namespace qunbot
