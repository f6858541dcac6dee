// Recording invitations, the welcome and the per-N-joins message.
#include <string>

#include "net/text_helpers.h"
#include "robot/rules/invitations.h"
#include "robot/rules/join_notice.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

// Said of an invitation whose row could not be written: it is neither counted nor lost silently.
constexpr char kNotStored[] = "写入数据库失败，未记录";

// One invitee: a duplicate when a row of the same inviter and invitee in this group comes before
// any such row of another group (the walk ends at the first row of another group). The store
// passes over the rows of other names on their stored bytes.
bool IsDuplicateInGroup(const RuleEnv& env, int rows, const std::string& inviter,
                        const std::string& invitee, const std::string& groupName) {
  bool duplicate = false;
  env.store().ForEachInvitationOf(
      rows, inviter, invitee,
      [&](const std::string&, const std::string&, const std::string& group, const std::string&) {
        if (group != groupName) return false;
        duplicate = true;
        return true;
      });
  return duplicate;
}

// Several invitees: a duplicate when the same inviter brought the same invitee anywhere.
bool IsDuplicateAnywhere(const RuleEnv& env, int rows, const std::string& inviter,
                         const std::string& invitee) {
  bool duplicate = false;
  env.store().ForEachInvitationOf(rows, inviter, invitee,
                                  [&](const std::string&, const std::string&, const std::string&,
                                      const std::string&) {
                                    duplicate = true;
                                    return false;
                                  });
  return duplicate;
}

// A picture and then a text to the group, each reported (the welcome and the per-N message).
void SendPicture(const RuleEnv& env, const std::string& group, const std::string& pictureName) {
  if (env.SendPicture(group, pictureName)) {
    env.Balloon("自动回复提示", "发送图片成功", 1);
    env.Log("发送图片成功\r\n");
  } else {
    env.Balloon("自动回复提示", "发送图片失败", 2);
    env.Log("发送图片失败\r\n");
  }
}

void SendGreeting(const RuleEnv& env, const std::string& group, const std::string& text) {
  if (env.service.SendText(text, group) == 1) {
    env.Log("发送问候语成功\r\n");
    env.Balloon("邀请人上限提示", "发送问候语成功", 1);
  } else {
    env.Log("发送问候语失败\r\n");
    env.Balloon("邀请人上限提示", "发送问候语失败", 2);
  }
}

}  // namespace

std::string RecordInvitation(const RuleEnv& env, const std::string& notice,
                             const std::string& group, const std::string& groupName, int total,
                             int sinceLast) {
  const std::string inviter = InviterOf(notice);
  const int rows = env.store().CountRows("邀请记录");
  if (!NamesSeveralInvitees(notice)) {
    const std::string invitee = InviteeForRecording(notice);
    std::string text = notice;
    int kind = 1;
    if (IsDuplicateInGroup(env, rows, inviter, invitee, groupName)) {
      text += "为重复邀请未记录";
    } else if (env.store().InsertInvitation(inviter, invitee, groupName, NowText())) {
      ++total;
      ++sinceLast;
      ++env.context.counters.joinsRecorded;
    } else {
      text += kNotStored;
      kind = 2;
    }
    env.Balloon("新人提示", NowText() + text, kind);
    env.Log("微信群【" + groupName + "】" + text + "\r\n");
  } else {
    for (const std::string& invitee : InviteeList(notice)) {
      const std::string joined = inviter + "邀请" + invitee + "加入了群聊";
      if (IsDuplicateAnywhere(env, rows, inviter, invitee)) {
        const std::string text = joined + "【" + groupName + "】的邀请为重复邀请，未记录";
        env.Balloon("新人提示", NowText() + text, 1);
        env.Log(text + "\r\n");
      } else if (env.store().InsertInvitation(inviter, invitee, groupName, NowText())) {
        ++total;
        ++sinceLast;
        ++env.context.counters.joinsRecorded;
        env.Balloon("新人提示", NowText() + joined, 1);
        env.Log("微信群【" + groupName + "】" + joined + "\r\n");
      } else {
        const std::string text = "微信群【" + groupName + "】" + joined + kNotStored;
        env.Balloon("新人提示", NowText() + text, 2);
        env.Log(text + "\r\n");
      }
    }
  }

  const std::string welcomePicture = env.Text(Setting::kWelcomePicture);
  if (!welcomePicture.empty() && env.On(Setting::kWelcomeOn)) {
    SendPicture(env, group, welcomePicture);
    SendGreeting(env, group, env.Text(Setting::kWelcomeText));
  }

  const std::string everyN = env.Text(Setting::kEveryN);
  if (!everyN.empty() && env.On(Setting::kEveryNOn) && sinceLast >= LeadingNumber(everyN)) {
    sinceLast = 0;
    const std::string picture = env.Text(Setting::kEveryNPicture);
    if (!picture.empty()) SendPicture(env, group, picture);
    SendGreeting(env, group, env.Text(Setting::kEveryNText));
  }
  return std::to_string(total) + "--" + std::to_string(sinceLast);
}

}  // namespace qunbot
