#include "robot/rules/friend_request.h"


#include "robot/session/pacing.h"

namespace qunbot {

void HandleFriendRequest(const RuleEnv& env, const IncomingMessage& message) {
  if (message.MsgType != "37" || !env.On(Setting::kFriendAccept)) return;
  const std::string& nick = message.RecommendNickName;
  const std::string& user = message.FromUserName;
  env.AlertSound();
  env.Balloon("好友申请提示", "来自[" + nick + "]的加好友申请", 1);
  env.Log("来自[" + nick + "]的加好友申请\r\n");
  env.Log("正在完成好友申请自动同意\r\n");
  env.Pause(UniformWaitMs(500, 1000));
  if (env.service.AcceptFriend(user, message.RecommendTicket) != 1) {
    env.Balloon("同意好友提示", "自动同意好友申请失败", 2);
    env.Log("同意好友申请失败\r\n");
    return;
  }
  env.Balloon("好友申请提示", "同意好友申请成功", 1);
  env.Log("同意好友申请成功\r\n");
  const std::string picture = env.Text(Setting::kFriendPicture);
  if (picture.empty()) return;
  if (env.SendPicture(user, picture)) {
    env.Balloon("自动回复提示", "发送图片成功", 1);
    env.Log("发送图片成功\r\n");
  } else {
    env.Balloon("自动回复提示", "发送图片失败", 2);
    env.Log("发送图片失败\r\n");
  }
  if (env.service.SendText(env.Text(Setting::kFriendText), user) == 1) {
    env.Log("发送问候语成功\r\n");
    env.Balloon("自动回复提示", "发送问候语成功", 1);
  } else {
    env.Log("发送问候语失败\r\n");
    env.Balloon("自动回复提示", "发送问候语失败", 2);
  }
}

}  // namespace qunbot
