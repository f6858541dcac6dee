/*
 * Sends the timed broadcast group by group from one snapshot of the model, so ticking or unticking
 * groups while it runs does not change this round.
 */
#include "schedule/timed_broadcast.h"

#include "robot/robot_context.h"
#include "robot/rules/name_placeholders.h"
#include "robot/rules/rule_env.h"

namespace qunbot {
namespace {

void SendToGroup(const RuleEnv& env, const std::string& group, const std::string& groupName) {
  // A failed picture is reported, and the text is still sent.
  if (env.SendPicture(group, env.Text(Setting::kBroadcastPicture))) {
    env.Balloon("邀请人上限提示", "发送图片成功", 1);
    env.Log("发送图片成功\r\n");
  } else {
    env.Balloon("邀请人上限提示", "发送图片失败", 2);
    env.Log("发送图片失败\r\n");
  }
  env.Pause(100);
  // The broadcast text's name placeholders are filled with this group's name.
  const std::string text = FillNames(env.Text(Setting::kBroadcastText), {{}, groupName, ""});
  // SendText counts as successful only when it returns 1.
  if (env.service.SendText(text, group) == 1) {
    env.Log("发送问候语成功\r\n");
    env.Balloon("邀请人上限提示", "发送问候语成功", 1);
  } else {
    env.Log("发送问候语失败\r\n");
    env.Balloon("邀请人上限提示", "发送问候语失败", 2);
  }
}

}  // namespace

void SendTimedBroadcast(RobotContext& context, ChatService& service) {
  const RobotState state = context.model.Snapshot();
  const RuleEnv env{context, service, state};
  for (const GroupRow& row : state.groups) {
    if (row.ticked) SendToGroup(env, row.userName, row.name);
  }
}

}  // namespace qunbot
