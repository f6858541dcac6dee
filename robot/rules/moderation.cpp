#include "robot/rules/moderation.h"

#include "net/text_helpers.h"

namespace qunbot {
namespace {

// The texts one rule reports its removal with: the log line and balloon read head + the member's
// name + "成功" (or "失败"); the failure log line may have a head of its own.
struct KickTexts {
  std::string head;         // "【G】删除…群成员"
  std::string failureHead;  // the failure log line's head
  std::string noticePrefix;
};

// The member's name in the group, "" when the member list does not hold the user name.
std::string MemberNameIn(const RuleEnv& env, const std::string& group, const std::string& userName) {
  for (const MemberInfo& member : env.service.GetGroupMembers(group)) {
    if (member.UserName == userName) return member.DisplayName;
  }
  return "";
}

// The name a removal report shows: the name in the group, else the user name.
std::string NameForReport(const RuleEnv& env, const std::string& group, const std::string& userName) {
  const std::string name = MemberNameIn(env, group, userName);
  return name.empty() ? userName : name;
}

// The shared steps after the removable test: removal, its report, and the notice to the group.
void RemoveWithNotice(const RuleEnv& env, const std::string& group, const std::string& sender,
                      const KickTexts& texts) {
  const std::string name = NameForReport(env, group, sender);
  if (env.service.RemoveGroupMember(group, sender) == 1) {
    env.Log(texts.head + name + "成功\r\n");
    env.Balloon("踢人提示", texts.head + name + "成功", 1);
    env.DropRemovedMember(group, sender);
  } else {
    env.Log(texts.failureHead + name + "失败\r\n");
    env.Balloon("踢人提示", texts.head + name + "失败", 2);
  }
  SendViolationNotice(env, group, texts.noticePrefix);
}

KickTexts PlainKickTexts(const std::string& groupName, const std::string& prefix) {
  const std::string head = "【" + groupName + "】删除群成员";
  return {head, head, prefix};
}

// The link, picture and QR-code rules: one rule with three sets of texts.
void KickMediaSender(const RuleEnv& env, const std::string& group, const std::string& content,
                     const KickTexts& texts, const std::string& adminText) {
  const std::string sender = TextLeftOf(content, ":<br/>");
  if (!IsRemovableMember(env, sender)) {
    env.Log(adminText + "\r\n");
    env.Balloon("违规提示提示", adminText, 2);
    return;
  }
  RemoveWithNotice(env, group, sender, texts);
}

KickTexts MediaTexts(const std::string& groupName, const std::string& what,
                     const std::string& failureWhat, const std::string& prefix) {
  return {"【" + groupName + "】删除" + what + "的群成员", "【" + groupName + "】删除" + failureWhat + "的群成员",
          prefix};
}

// The length limit of `编辑框_字数`; 0 when it is empty, no number or not above 0, which switches
// both length checks off (said once in the log for each such text, when a message meets it).
long long LengthLimit(const RuleEnv& env) {
  const std::string text = env.Text(Setting::kLengthLimit);
  const long long limit = LeadingNumber(text);
  if (limit > 0) {
    env.context.lengthLimitOff.Clear();
    return limit;
  }
  if (env.context.lengthLimitOff.First(text)) {
    env.Log("字数限制“" + text + "”不是大于0的数，不按字数踢人\r\n");
  }
  return 0;
}

// A body's length as the length rules count it: its bytes in code page 936 (net/local_text_codec.h,
// Cp936Length), so a GBK text counts what it always counted and a character the code page lacks
// counts one, as the "?" it was.
long long BodyLength(const std::string& body) { return static_cast<long long>(Cp936Length(body)); }

}  // namespace

void SendViolationNotice(const RuleEnv& env, const std::string& group, const std::string& prefix) {
  const std::string notice = env.Text(Setting::kNoticeText);
  if (notice.empty()) return;
  if (env.service.SendText(prefix + notice, group) == 1) {
    env.Log("违规提示成功\r\n");
    env.Balloon("违规提示", "违规提示成功", 1);
  } else {
    env.Log("违规提示失败\r\n");
    env.Balloon("违规提示提示", "违规提示失败", 2);
  }
}

std::string MessageBody(const std::string& content) { return TextRightOf(content, ":<br/>"); }

bool IsRemovableMember(const RuleEnv& env, const std::string& userName) {
  for (const AdminRow& admin : env.state.admins) {
    if (admin.userName == userName) return false;
  }
  return userName != env.state.ownUserName;
}

std::string LookupSenderName(const RuleEnv& env, const std::string& group,
                             const std::string& content) {
  return MemberNameIn(env, group, TextLeftOf(content, ":<br/>"));
}

void KickByCommand(const RuleEnv& env, const std::string& group, const std::string& content,
                   const std::string& groupName) {
  if (!env.On(Setting::kCommandKick)) return;
  const std::string requester = TextLeftOf(content, ":<br/>");
  const std::string target = TextBetween(content, "<br/>@", "?");
  bool isGroupAdmin = false;
  for (const AdminRow& admin : env.state.admins) {
    isGroupAdmin = isGroupAdmin || (admin.groupId == group && admin.userName == requester);
  }
  if (!isGroupAdmin) {
    env.Log("非群管理人员请求删除群成员" + target + "\r\n");
    env.Balloon("踢人提示", "非群管理人员请求删除群成员" + target, 2);
    return;
  }
  const bool namesRobot = target == env.state.ownNickName;
  for (const MemberInfo& member : env.service.GetGroupMembers(group)) {
    if (namesRobot || member.DisplayName != target) continue;
    if (!IsRemovableMember(env, member.UserName)) continue;
    const std::string head = "【" + groupName + "】删除群成员" + member.DisplayName;
    if (env.service.RemoveGroupMember(group, member.UserName) == 1) {
      env.Log(head + "成功\r\n");
      env.Balloon("踢人提示", head + "成功", 1);
      env.DropRemovedMember(group, member.UserName);
    } else {
      env.Log(head + "失败\r\n");
      env.Balloon("踢人提示", head + "失败", 2);
    }
    return;
  }
}

std::vector<std::string> SplitKeywords(const std::string& keywordText) {
  std::vector<std::string> keywords;
  size_t start = 0;
  for (;;) {
    const size_t at = keywordText.find("\r\n", start);
    std::string line = keywordText.substr(start, at == std::string::npos ? at : at - start);
    if (!line.empty()) keywords.push_back(std::move(line));
    if (at == std::string::npos) return keywords;
    start = at + 2;
  }
}

bool IsKeyword(const std::string& body, const std::string& keywordText) {
  for (const std::string& keyword : SplitKeywords(keywordText)) {
    if (body == keyword) return true;
  }
  return false;
}

void CheckKeywords(const RuleEnv& env, const std::string& content, const std::string& group,
                   const std::string& groupName) {
  const std::string body = MessageBody(content);
  const bool matched = IsKeyword(body, env.Text(Setting::kKeywords));
  const std::string sender = TextLeftOf(content, ":");
  if (!IsRemovableMember(env, sender)) return;
  if (matched) {
    RemoveWithNotice(env, group, sender, PlainKickTexts(groupName, "发广告的"));
  } else if (env.On(Setting::kLengthKick)) {
    const long long limit = LengthLimit(env);
    if (limit > 0 && BodyLength(body) > limit) {
      RemoveWithNotice(env, group, sender, PlainKickTexts(groupName, "字太多视为炸群的"));
    }
  }
}

void CheckMessageLength(const RuleEnv& env, const std::string& content, const std::string& group,
                        const std::string& groupName) {
  const long long limit = LengthLimit(env);
  if (limit <= 0 || BodyLength(MessageBody(content)) <= 2 * limit) return;
  const std::string sender = TextLeftOf(content, ":<br/>");
  if (!IsRemovableMember(env, sender)) return;
  env.AlertSound();
  const std::string head = "【" + groupName + "】删除字数过多的群成员";
  RemoveWithNotice(env, group, sender, {head, head, sender});
}

void KickLinkSender(const RuleEnv& env, const std::string& group, const std::string& content,
                    const std::string& groupName) {
  KickMediaSender(env, group, content, MediaTexts(groupName, "发链接", "发链接", "发链接的"),
                  "发链接的为管理员");
}

void KickPictureSender(const RuleEnv& env, const std::string& group, const std::string& content,
                       const std::string& groupName) {
  KickMediaSender(env, group, content, MediaTexts(groupName, "发图片", "发图片", "发图片的"),
                  "发图片的为管理员");
}

void KickQrCodeSender(const RuleEnv& env, const std::string& group, const std::string& content,
                      const std::string& groupName) {
  // The failure log line reads "删除二维码的", without the "发" of the balloon.
  KickMediaSender(env, group, content, MediaTexts(groupName, "发二维码", "二维码", "发二维码的"),
                  "发二维码的为管理员");
}

}  // namespace qunbot
