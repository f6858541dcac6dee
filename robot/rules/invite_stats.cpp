/*
 * Answers the group commands for the invitation ranking and the invitation query, using the
 * invitation records and the group's member data. Each command fetches what it needs from the
 * service, walks the store's invitation rows once, and counts an invitee as valid while the
 * invitee's shown name occurs in the shown member data. The ranking gets per-member counts from
 * ValidInviteesOf, orders them with the numeric list sort and sends the first three places. The
 * query counts the sender's rows in the group and how many of those invitees are still present.
 * When the walk fails, NoRecords writes a log line and nothing is sent.
 */
#include "robot/rules/invite_stats.h"

#include <unordered_map>

#include "net/display_text.h"
#include "net/text_helpers.h"
#include "robot/rules/moderation.h"
#include "robot/stats/list_sort.h"
#include "robot/stats/substring_index.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

// A command the records cannot answer: no reply (a count of 0 would be wrong), a log line why.
void NoRecords(const RuleEnv& env, const std::string& command, const std::string& groupName) {
  // The store's fault text can be empty; the log line then carries no parenthesised reason.
  const std::string fault = env.store().Fault();
  env.Log("群【" + groupName + "】的“" + command + "”未回复：邀请记录无法读取" +
          (fault.empty() ? std::string() : "（" + fault + "）") + "\r\n");
}

}  // namespace

std::string CleanMemberData(const std::string& memberNames) {
  std::string data;
  data.reserve(memberNames.size());
  // Every backslash is dropped and every other byte is kept in order, so "a\b" becomes "ab". The
  // result is never longer than the input, which is why the reserve is enough.
  for (char c : memberNames) {
    if (c != '\\') data += c;
  }
  return data;
}

bool OccursInMemberData(const std::string& memberData, const std::string& name) {
  // The emptiness check makes empty member data hold no name at all, whatever ContainsText would
  // say for the name given.
  return !memberData.empty() && ContainsText(memberData, name);
}

std::optional<std::map<std::string, int>> ValidInviteesOf(const RuleEnv& env, const std::vector<std::string>& names,
                                           const std::string& memberData, const std::string& groupName) {
  // Records name people in their shown form, or (earlier versions) as they arrived: both sides are
  // compared shown.
  std::unordered_map<std::string, int> valid;
  // Maps each shown form to the counter stored inside `valid`. The pointers are taken only after
  // every emplace, and the map is not changed after that. Duplicate names collapse into one entry.
  // When two names share a shown form, the first emplace wins and only that name is credited.
  std::unordered_map<std::string, int*> byShownName;
  for (const std::string& name : names) valid.emplace(name, 0);
  for (auto& [name, count] : valid) byShownName.emplace(ShownName(name), &count);
  // The index is built once, so a row's lookup does not search the whole member data again.
  const SubstringIndex index(ShownName(memberData));
  const bool walked = env.store().ForEachInvitationIn(groupName, [&](const std::string& inviter, const std::string& invitee) {
    const auto counted = byShownName.find(ShownName(inviter));
    // Rows whose inviter is none of the names are skipped before the costlier index lookup.
    if (counted != byShownName.end() && index.Contains(ShownName(invitee))) ++*counted->second;
    return true;
  });
  // A failed walk gives nullopt rather than a map of zeros.
  if (!walked) return std::nullopt;
  // Every input name has an entry here, with 0 when no row matched it.
  return std::map<std::string, int>(valid.begin(), valid.end());
}

int CountValidInvitees(const RuleEnv& env, const std::string& name, const std::string& group,
                       const std::string& groupName) {
  // The member data is cleaned and put in shown form once, before the walk. The walk covers every
  // group's rows, and the group is matched by ShowsAs on each row.
  const std::string data = ShownName(CleanMemberData(env.service.GetMemberNames(group)));
  const std::string shownName = ShownName(name), shownGroup = ShownName(groupName);
  int valid = 0;
  env.store().ForEachInvitation([&](const std::string& inviter, const std::string& invitee,
                                    const std::string& g, const std::string&) {
    if (ShowsAs(inviter, shownName) && ShowsAs(g, shownGroup) && OccursInMemberData(data, ShownName(invitee)))
      ++valid;
    return true;
  });
  return valid;
}

std::string RankingReply(const std::vector<std::pair<std::string, std::string>>& places) {
  std::string reply = "本群邀请排行榜";
  for (int i = 0; i < 3; ++i) {
    const bool has = i < static_cast<int>(places.size());
    reply += "\n" + std::to_string(i + 1) + "." + (has ? places[i].first : "") + "邀请有效人数：" +
             (has ? places[i].second : "") + "人";
  }
  return reply;
}

std::string QueryReply(const std::string& sender, int invited, int valid) {
  // The difference is reported as those who left. For example, invited 5 and valid 3 give
  // "其中2退出了群，有效人数3".
  return sender + "共邀请了" + std::to_string(invited) + "名好友加入本群，其中" +
         std::to_string(invited - valid) + "退出了群，有效人数" + std::to_string(valid);
}

void SendInviteRanking(const RuleEnv& env, const GroupMessage& message) {
  const std::string undone = "未发送邀请排行";
  // The members give the names to rank. Each fetch logs its own failure with the undone text, so a
  // return here is silent.
  const auto members = FetchMembers(env, message, undone);
  if (!members) return;
  const auto data = FetchMemberData(env, message, undone);
  if (!data) return;
  std::vector<std::string> names;
  for (const MemberInfo& member : *members) names.push_back(member.DisplayName);
  const auto valid = ValidInviteesOf(env, names, *data, message.groupName);
  if (!valid) return NoRecords(env, "邀请排行", message.groupName);
  std::vector<std::string> counts;
  // `at` cannot throw, because ValidInviteesOf gave every name an entry. Members with the same
  // DisplayName get the same count.
  for (const std::string& name : names) counts.push_back(std::to_string(valid->at(name)));
  // The order the member list's numeric sort would give, equal counts included.
  const std::vector<int> order = SortedRowOrder(counts, SortCompare::kNumeric, SortDirection::kDescending);
  std::vector<std::pair<std::string, std::string>> places;
  // `order` holds indexes into the member list; a group with fewer than three members gives fewer
  // places.
  for (size_t place = 0; place < 3 && place < order.size(); ++place) {
    places.emplace_back((*members)[order[place]].DisplayName, counts[order[place]]);
  }
  const std::string text = "发送给群" + message.groupName + "的邀请排名";
  // Only a return of 1 counts as sent; every other value is reported as a failure.
  if (env.service.SendText(RankingReply(places), message.group) == 1) {
    env.Balloon("邀请排名", NowText() + text + "成功", 1);
    env.Log(text + "成功\r\n");
  } else {
    env.Balloon("邀请排名", NowText() + text + "失败", 1);
    env.Log(text + "失败\r\n");
  }
}

void SendInviteQuery(const RuleEnv& env, const GroupMessage& message) {
  const std::optional<std::string> sender = LookupSenderName(env, message);
  // nullopt means the member list could not be fetched, which is already logged. A sender missing
  // from the list comes back as "" and the query goes on under that name.
  if (!sender) return;
  const auto data = FetchMemberData(env, message, "未回复邀请查询");
  if (!data) return;
  int invited = 0;
  int valid = 0;
  const std::string shownSender = ShownName(*sender), shownGroup = ShownName(message.groupName);
  const std::string shownData = ShownName(*data);
  const bool walked = env.store().ForEachInvitation([&](const std::string& inviter, const std::string& invitee,
                                    const std::string& g, const std::string&) {
    if (ShowsAs(inviter, shownSender) && ShowsAs(g, shownGroup)) {
      // Every row of this inviter and group counts as invited, and only rows whose invitee still
      // occurs count as valid, so valid never exceeds invited.
      ++invited;
      if (OccursInMemberData(shownData, ShownName(invitee))) ++valid;
    }
    return true;
  });
  if (!walked) return NoRecords(env, "邀请查询", message.groupName);
  const std::string reply = QueryReply(*sender, invited, valid);
  const std::string report = "发送给群【" + message.groupName + "】的邀请记录" + reply;
  if (env.service.SendText(reply, message.group) == 1) {
    env.Balloon("邀请查询", NowText() + report + "成功", 1);
    env.Log(report + "成功\r\n");
  } else {
    env.Balloon("邀请查询", NowText() + report + "失败", 1);
    env.Log(report + "失败\r\n");
  }
}

}  // namespace qunbot
