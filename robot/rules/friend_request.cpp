/*
 * HandleFriendRequest acts only on type-"37" messages. With auto-accept off, it stores the request
 * and its ticket in the context's list and reports it with display-escaped names. Otherwise it
 * alerts, waits a random 500 to 1000 ms and calls AcceptAndGreet. AcceptAndGreet needs the service
 * to answer exactly 1, then sends the configured picture and the greeting.
 */
#include "robot/rules/friend_request.h"

#include "net/display_text.h"
#include "net/text_helpers.h"
#include "robot/rules/name_placeholders.h"
#include "robot/session/pacing.h"

namespace qunbot {

void HandleFriendRequest(const RuleEnv& env, const IncomingMessage& message) {
  if (message.MsgType != "37") return;
  const std::string& nick = message.RecommendNickName;
  const std::string& user = message.FromUserName;
  if (!env.On(Setting::kFriendAccept)) {
    // The stored ticket is what a later manual AcceptAndGreet call needs, and NowText() records
    // when the request came.
    env.context.friendRequests.Add(
        {0, user, message.RecommendTicket, nick, message.RecommendContent, NowText()});
    const std::string& text = message.RecommendContent;
    env.Log("来自[" + DisplayLine(nick) + "]的加好友申请" + (text.empty() ? "" : "（" + DisplayLine(text) + "）") +
            "，未自动同意，等待处理\r\n");
    env.Balloon("好友申请提示", "来自[" + DisplayLine(nick) + "]的加好友申请，等待处理", 1);
    return;
  }
  env.AlertSound();
  env.Balloon("好友申请提示", "来自[" + nick + "]的加好友申请", 1);
  env.Log("来自[" + nick + "]的加好友申请\r\n");
  env.Log("正在完成好友申请自动同意\r\n");
  env.Pause(UniformWaitMs(500, 1000));
  AcceptAndGreet(env, user, message.RecommendTicket, nick);
}

bool AcceptAndGreet(const RuleEnv& env, const std::string& user, const std::string& ticket,
                    const std::string& nick) {
  if (env.service.AcceptFriend(user, ticket) != 1) {
    env.Balloon("同意好友提示", "自动同意好友申请失败", 2);
    env.Log("同意好友申请失败\r\n");
    return false;
  }
  env.Balloon("好友申请提示", "同意好友申请成功", 1);
  env.Log("同意好友申请成功\r\n");
  const std::string picture = env.Text(Setting::kFriendPicture);
  // An empty picture name ends here, so neither the picture nor the greeting text is sent, yet the
  // call still returns true.
  if (picture.empty()) return true;
  if (env.SendPicture(user, picture)) {
    env.Balloon("自动回复提示", "发送图片成功", 1);
    env.Log("发送图片成功\r\n");
  } else {
    env.Balloon("自动回复提示", "发送图片失败", 2);
    env.Log("发送图片失败\r\n");
  }
  // Only the new-friend name is filled; the group and inviter names are given as empty text.
  const std::string text = FillNames(env.Text(Setting::kFriendText), {{nick}, "", ""});
  if (env.service.SendText(text, user) == 1) {
    env.Log("发送问候语成功\r\n");
    env.Balloon("自动回复提示", "发送问候语成功", 1);
  } else {
    env.Log("发送问候语失败\r\n");
    env.Balloon("自动回复提示", "发送问候语失败", 2);
  }
  return true;
}

}  // namespace qunbot
