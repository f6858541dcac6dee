/*
 * Implements the rules that remove a member for a message: the command kick, keywords and length,
 * the link, picture and QR-code senders, and flooding. Each rule decides from the message and the
 * settings whether someone is at fault and checks IsRemovableMember. Only then does it fetch the
 * member list and hand the offender and a RemovalTexts to Offend or RemoveMember. env.context
 * keeps the keyword patterns and the bad length-limit texts already seen, so their log lines
 * appear when a list is just made or a text is new.
 */
#include "robot/rules/moderation.h"

#include "net/text_helpers.h"
#include "robot/rules/removal.h"

namespace qunbot {
namespace {

// The undone text FetchMembers logs when the member list cannot be fetched.
const char kUndone[] = "未处理这条违规消息";

// The link, picture and QR-code rules: one rule with three sets of texts.
void KickMediaSender(const RuleEnv& env, const GroupMessage& message, RemovalTexts texts,
                     const std::string& adminText) {
  // An admin or the robot only gets a log line and a kind-2 balloon, and no member list is
  // fetched.
  if (!IsRemovableMember(env, message.sender)) {
    env.Log(adminText + "\r\n");
    env.Balloon("违规提示提示", adminText, 2);
    return;
  }
  const auto members = FetchMembers(env, message, kUndone);
  if (!members) return;
  Offend(env, message, OffenderAmong(*members, message.sender), texts);
}

RemovalTexts MediaTexts(const GroupMessage& message, const std::string& what, const std::string& failureWhat,
                        const std::string& rule) {
  RemovalTexts texts;
  texts.head = "【" + message.groupName + "】删除" + what + "的群成员";
  // Differs from the head only for the QR-code rule, which passes a different failureWhat.
  texts.failureHead = "【" + message.groupName + "】删除" + failureWhat + "的群成员";
  texts.noticePrefix = what + "的";
  texts.rule = rule;
  texts.message = message.body;
  return texts;
}

RemovalTexts PlainTexts(const GroupMessage& message, const std::string& prefix, const std::string& rule) {
  RemovalTexts texts;
  texts.head = "【" + message.groupName + "】删除群成员";
  texts.noticePrefix = prefix;
  texts.rule = rule;
  texts.message = message.body;
  return texts;
}

// The length limit of `编辑框_字数`; 0 when it is empty, no number or not above 0, which switches
// both length checks off (said once in the log for each such text, when a message meets it).
long long LengthLimit(const RuleEnv& env) {
  const std::string text = env.Text(Setting::kLengthLimit);
  const long long limit = LeadingNumber(text);
  if (limit > 0) {
    // A valid limit clears the record of bad texts. A bad text seen before is then logged again if
    // it returns, as in "abc", then "50", then "abc".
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

// The keyword line the body matches, nullopt when none. The list's bad lines are logged when the
// list is first made ready.
std::optional<std::string> MatchKeywords(const RuleEnv& env, const std::string& body) {
  bool made = false;
  // The patterns are kept while the keyword text is unchanged, and `made` is set only when they
  // are built anew. This is why problems are logged once per list.
  const auto patterns = env.context.keywordPatterns.For(env.Text(Setting::kKeywords), &made);
  if (made) {
    for (const KeywordProblem& problem : patterns->Problems()) {
      env.Log("关键字“" + problem.line + "”" + problem.reason + "，已忽略\r\n");
    }
  }
  return patterns->Match(body);
}

}  // namespace

bool IsRemovableMember(const RuleEnv& env, const std::string& userName) {
  for (const AdminRow& admin : env.state.admins) {
    // An admin row of any group makes the user unremovable here, unlike KickByCommand, which
    // requires an admin of this group.
    if (admin.userName == userName) return false;
  }
  return userName != env.state.ownUserName;
}

std::optional<std::string> LookupSenderName(const RuleEnv& env, const GroupMessage& message) {
  const auto members = FetchMembers(env, message, "未回复邀请查询");
  if (!members) return std::nullopt;
  for (const MemberInfo& member : *members) {
    if (member.UserName == message.sender) return member.DisplayName;
  }
  // "" separates a sender who is absent from the list from a failed fetch (nullopt).
  return "";
}

void KickByCommand(const RuleEnv& env, const GroupMessage& message) {
  if (!env.On(Setting::kCommandKick)) return;
  const std::string& target = message.mention;
  bool isGroupAdmin = false;
  for (const AdminRow& admin : env.state.admins) {
    // Only an admin row for this group with the sender's user name counts; an admin of another
    // group is refused.
    isGroupAdmin = isGroupAdmin || (admin.groupId == message.group && admin.userName == message.sender);
  }
  if (!isGroupAdmin) {
    env.Log("非群管理人员请求删除群成员" + target + "\r\n");
    env.Balloon("踢人提示", "非群管理人员请求删除群成员" + target, 2);
    return;
  }
  // A command naming the robot's own nickname is ignored without a log line.
  if (target == env.state.ownNickName) return;
  const auto members = FetchMembers(env, message, "未执行踢人命令");
  if (!members) return;
  for (const MemberInfo& member : *members) {
    // Takes the first removable member shown under the target name; an admin of that name is
    // skipped and a later member of the same name is taken.
    if (member.DisplayName != target || !IsRemovableMember(env, member.UserName)) continue;
    const Offender offender = OffenderOf(member);
    if (IsWhitelisted(env, offender)) {
      env.Log("【" + message.groupName + "】" + offender.name + "在白名单中，未移除（口令踢人）\r\n");
      // A whitelisted match ends the command; no other member of that name is tried.
      return;
    }
    RemovalTexts texts;
    texts.head = "【" + message.groupName + "】删除群成员";
    texts.notice = false;
    texts.rule = "口令踢人";
    texts.message = message.body;
    RemoveMember(env, message, offender, texts);
    return;
  }
}

void CheckKeywords(const RuleEnv& env, const GroupMessage& message) {
  const std::optional<std::string> matched = MatchKeywords(env, message.body);
  // Keywords are matched before the admin check, so a new list's problems are logged even on an
  // admin's message.
  if (!IsRemovableMember(env, message.sender)) return;
  std::optional<RemovalTexts> texts;
  if (matched) {
    texts = PlainTexts(message, "发广告的", "关键字：" + *matched);
  } else if (env.On(Setting::kLengthKick)) {
    const long long limit = LengthLimit(env);
    if (limit > 0 && BodyLength(message.body) > limit) texts = PlainTexts(message, "字太多视为炸群的", "字数");
  }
  if (!texts) return;
  const auto members = FetchMembers(env, message, kUndone);
  if (!members) return;
  Offend(env, message, OffenderAmong(*members, message.sender), *texts);
}

void CheckMessageLength(const RuleEnv& env, const GroupMessage& message) {
  const long long limit = LengthLimit(env);
  // With a limit of 100, a 200-byte body passes and a 201-byte body is taken.
  if (limit <= 0 || BodyLength(message.body) <= 2 * limit) return;
  if (!IsRemovableMember(env, message.sender)) return;
  // The alert sounds before the member list is fetched, so it sounds even when that fetch fails.
  env.AlertSound();
  const auto members = FetchMembers(env, message, kUndone);
  if (!members) return;
  const Offender offender = OffenderAmong(*members, message.sender);
  RemovalTexts texts = PlainTexts(message, Mention(offender), "字数");
  texts.head = "【" + message.groupName + "】删除字数过多的群成员";
  Offend(env, message, offender, texts);
}

void KickLinkSender(const RuleEnv& env, const GroupMessage& message) {
  KickMediaSender(env, message, MediaTexts(message, "发链接", "发链接", "发链接"), "发链接的为管理员");
}

void KickPictureSender(const RuleEnv& env, const GroupMessage& message) {
  KickMediaSender(env, message, MediaTexts(message, "发图片", "发图片", "发图片"), "发图片的为管理员");
}

void KickQrCodeSender(const RuleEnv& env, const GroupMessage& message) {
  // The failure log line reads "删除二维码的", without the "发" of the balloon.
  KickMediaSender(env, message, MediaTexts(message, "发二维码", "二维码", "发二维码"), "发二维码的为管理员");
}

bool CheckFlood(const RuleEnv& env, const GroupMessage& message) {
  const int limit = env.Number(Setting::kFloodCount);
  const int seconds = env.Number(Setting::kFloodSeconds);
  // A message without a sender is never counted.
  if (limit <= 0 || seconds <= 0 || message.sender.empty()) return false;
  if (!env.context.flood.Count(message.group, message.sender, env.context.clock->Now(), limit, seconds)) return false;
  // Admins are counted but never removed; returning false lets the other rules look at the
  // message.
  if (!IsRemovableMember(env, message.sender)) return false;
  const auto members = FetchMembers(env, message, kUndone);
  // Still true when the list cannot be fetched: the message counts as an offence, so no other rule
  // looks at it.
  if (!members) return true;
  RemovalTexts texts = PlainTexts(message, "刷屏的", "刷屏");
  Offend(env, message, OffenderAmong(*members, message.sender), texts);
  return true;
}

}  // namespace qunbot
