/*
 * ParseGroupMessage takes the group's ids from the row and the type and content from the message,
 * then cuts sender, body and mention out of the content. FetchMembers and FetchMemberData make at
 * most two requests each. They treat an empty answer as failure and log the work left undone after
 * the second.
 */
#include "robot/rules/group_message.h"

#include "net/text_helpers.h"
#include "robot/rules/invite_stats.h"

namespace qunbot {
namespace {

void ReportFetchFailure(const RuleEnv& env, const GroupMessage& message,
                        const std::string& leftUndone) {
  env.Log("【" + message.groupName + "】获取群成员失败（已重试一次），" + leftUndone + "\r\n");
}

}  // namespace

GroupMessage ParseGroupMessage(const GroupRow& row, const IncomingMessage& message) {
  GroupMessage parsed{row.userName, row.name, message.MsgType, message.Content, "", "", ""};
  parsed.sender = TextLeftOf(parsed.content, ":<br/>");
  parsed.body = TextRightOf(parsed.content, ":<br/>");
  // For "wxid_a:<br/>@Bot? hi", sender is "wxid_a", body is "@Bot? hi" and mention is "Bot".
  parsed.mention = TextBetween(parsed.content, "<br/>@", "?");
  return parsed;
}

std::optional<std::vector<MemberInfo>> FetchMembers(const RuleEnv& env, const GroupMessage& message,
                                                    const std::string& leftUndone) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::vector<MemberInfo> members = env.service.GetGroupMembers(message.group);
    if (!members.empty()) return members;
  }
  ReportFetchFailure(env, message, leftUndone);
  return std::nullopt;
}

std::optional<std::string> FetchMemberData(const RuleEnv& env, const GroupMessage& message,
                                           const std::string& leftUndone) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Backslashes are removed before the emptiness test, so an answer made only of backslashes
    // also counts as failed.
    std::string data = CleanMemberData(env.service.GetMemberNames(message.group));
    if (!data.empty()) return data;
  }
  ReportFetchFailure(env, message, leftUndone);
  return std::nullopt;
}

}  // namespace qunbot
