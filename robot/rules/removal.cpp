/*
 * Runs the offence path of the message rules and the removal steps they share. Offend lets
 * whitelisted members go, counts warnings while the warning setting is above 0, and only then
 * calls RemoveMember. RemoveMember acts on the service's result: only a 1 leads on to dropping
 * rows, recording, blacklisting, forgetting warnings and the notice.
 */
#include "robot/rules/removal.h"

#include "net/text_helpers.h"
#include "robot/moderation/member_names.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

// The removal's row in `移除记录`, and in the removal list when it is stored.
void RecordRemoval(const RuleEnv& env, const GroupMessage& message, const Offender& offender,
                   const RemovalTexts& texts) {
  const RemovalRow row{NowText(), message.groupName, offender.name, texts.rule, texts.message};
  std::string why;
  // Without a store or on a failed insert, only a log line with the reason follows and the removal
  // list gets no row.
  if (env.context.store == nullptr || !env.store().InsertRemoval(row, &why)) {
    env.Log("【" + message.groupName + "】移除" + offender.name + "的记录未能写入数据库：" + why +
            "\r\n");
    return;
  }
  env.model().AddRemoval({0, row.time, row.group, row.member, row.rule, row.message, false});
}

void SendWarning(const RuleEnv& env, const GroupMessage& message, const Offender& offender,
                 const RemovalTexts& texts, int count, int allowed) {
  // Warnings left after this one: with 3 allowed, the first offence reads 第1次 and 还剩2次, the third
  // reads 还剩0次.
  const std::string left = std::to_string(allowed - count);
  const std::string report = "【" + message.groupName + "】警告群成员" + offender.name + "（" +
                             texts.rule + "）第" + std::to_string(count) + "次，还剩" + left + "次";
  env.Log(report + "\r\n");
  env.Balloon("违规警告", report, 1);
  const std::string warning = Mention(offender) + " 违反群规（" + texts.rule + "），警告第" +
                              std::to_string(count) + "次，还剩" + left +
                              "次警告，再违规将被移出群聊";
  if (env.service.SendText(warning, message.group) == 1) {
    env.Log("违规警告发送成功\r\n");
  } else {
    env.Log("违规警告发送失败\r\n");
    env.Balloon("违规警告", "违规警告发送失败", 2);
  }
}

// After a removal: sends `prefix` + the notice text of `编辑框_违规` to the group and reports the
// outcome ("违规提示成功" / "违规提示失败"); sends nothing while the notice text is empty.
void SendViolationNotice(const RuleEnv& env, const std::string& group, const std::string& prefix) {
  const std::string notice = env.Text(Setting::kNoticeText);
  // An empty notice setting turns the notice off for the group, even when the removal asked for
  // one.
  if (notice.empty()) return;
  if (env.service.SendText(prefix + notice, group) == 1) {
    env.Log("违规提示成功\r\n");
    env.Balloon("违规提示", "违规提示成功", 1);
  } else {
    env.Log("违规提示失败\r\n");
    env.Balloon("违规提示提示", "违规提示失败", 2);
  }
}

}  // namespace

Offender OffenderAmong(const std::vector<MemberInfo>& members, const std::string& userName) {
  for (const MemberInfo& member : members) {
    if (member.UserName == userName) return OffenderOf(member);
  }
  // A sender missing from the list gets the user name as name and no nickname, so the whitelist
  // sees only that.
  return {userName, userName, ""};
}

Offender OffenderOf(const MemberInfo& member) {
  return {member.UserName, member.DisplayName.empty() ? member.NickName : member.DisplayName,
          member.NickName};
}

std::string Mention(const Offender& offender) { return "@" + offender.name; }

bool RemoveMember(const RuleEnv& env, const GroupMessage& message, const Offender& offender,
                  const RemovalTexts& texts) {
  // Anything but 1 from the service is a refusal: the failure line and balloon follow, nothing is
  // dropped, recorded, blacklisted or forgotten, and no notice is sent.
  if (env.service.RemoveGroupMember(message.group, offender.userName) != 1) {
    env.Log((texts.failureHead.empty() ? texts.head : texts.failureHead) + offender.name +
            "失败\r\n");
    env.Balloon(texts.balloonTitle, texts.head + offender.name + "失败", 2);
    return false;
  }
  env.Log(texts.head + offender.name + "成功\r\n");
  env.Balloon(texts.balloonTitle, texts.head + offender.name + "成功", 1);
  env.context.statistics.LearnName(message.group, offender.userName, offender.name);  // gone from the list now
  // Besides dropping the rows, this counts the removal in the counters and the statistics.
  env.DropRemovedMember(message.group, offender.userName);
  RecordRemoval(env, message, offender, texts);
  if (texts.blacklist) {
    BlacklistRow entry;
    entry.group = message.groupName;
    entry.member = offender.name;
    entry.nick = offender.nickName;
    entry.reason = texts.rule;
    entry.time = NowText();
    env.model().AddToBlacklist(std::move(entry));
  }
  // Warnings are cleared under the group name and shown name, the same keys Offend counts them
  // under.
  env.context.warnings.Forget(message.groupName, offender.name);
  if (texts.notice) SendViolationNotice(env, message.group, texts.noticePrefix);
  return true;
}

bool IsWhitelisted(const RuleEnv& env, const Offender& offender) {
  std::vector<std::string> names{offender.name};
  if (!offender.nickName.empty()) names.push_back(offender.nickName);
  return ListHoldsAnyOf(env.Text(Setting::kWhitelist), names);
}

void Offend(const RuleEnv& env, const GroupMessage& message, const Offender& offender,
            const RemovalTexts& texts) {
  if (IsWhitelisted(env, offender)) {
    env.Log("【" + message.groupName + "】" + offender.name + "在白名单中，未移除（" + texts.rule +
            "）\r\n");
    return;
  }
  // With 0 or less allowed, every offence outside the whitelist removes at once and no warning is
  // counted.
  const int allowed = env.Number(Setting::kWarnings);
  if (allowed > 0) {
    const int count =
        env.context.warnings.Offend(message.groupName, offender.name, env.context.clock->Now());
    // An offence within the allowed count only warns: with 2 allowed, offences 1 and 2 warn and
    // the third removes.
    if (count <= allowed) return SendWarning(env, message, offender, texts, count, allowed);
  }
  RemoveMember(env, message, offender, texts);
}

}  // namespace qunbot
