// Recording invitations, the welcome and the per-N-joins message, and writing the joins kept for
// later.
#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <string>

#include "net/display_text.h"
#include "net/text_helpers.h"
#include "robot/rules/invitations.h"

#include "robot/rules/name_placeholders.h"
#include "robot/rules/join_notice.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

// The most kept joins written in one turn, so a join that comes meanwhile does not wait long.
constexpr size_t kJoinsPerTurn = 200;

// One invitee: a duplicate when a row of the same inviter and invitee in this group comes before
// any such row of another group (the walk ends at the first row of another group). The store
// passes over the rows of other names on their stored bytes. nullopt when the rows cannot be read.
std::optional<bool> IsDuplicateInGroup(const RuleEnv& env, int rows, const std::string& inviter,
                                       const std::string& invitee, const std::string& groupName) {
  bool duplicate = false;
  const std::string shownGroup = ShownName(groupName);
  const bool walked = env.store().ForEachInvitationOf(
      rows, inviter, invitee,
      [&](const std::string&, const std::string&, const std::string& group, const std::string&) {
        if (!ShowsAs(group, shownGroup)) return false;
        duplicate = true;
        return true;
      });
  if (!walked) return std::nullopt;
  return duplicate;
}

// Several invitees: a duplicate when the same inviter brought the same invitee anywhere.
std::optional<bool> IsDuplicateAnywhere(const RuleEnv& env, int rows, const std::string& inviter,
                                        const std::string& invitee) {
  bool duplicate = false;
  const bool walked = env.store().ForEachInvitationOf(
      rows, inviter, invitee,
      [&](const std::string&, const std::string&, const std::string&, const std::string&) {
        duplicate = true;
        return false;
      });
  if (!walked) return std::nullopt;
  return duplicate;
}

// A row of one inviter and invitee as the duplicate tests see it, in table order.
struct SeenRow {
  std::string group, date;
  bool written = false;  // written from the backlog in this turn
};

// Writes up to kJoinsPerTurn kept joins, oldest first, each once: a join whose row is there
// already (a turn cut short after the write) is passed over, and a join the rule's duplicate test
// refuses now is reported and dropped, so the rows end as if each join had been recorded when it
// came; a row no database takes (a name too long for its column) is reported and dropped. Stops at
// the first row the database does not take now. Returns how many joins left the backlog.
size_t WriteOut(RobotContext& context, JoinBacklog::Turn& turn) {
  if (turn.Empty()) return 0;
  InvitationStore& store = *context.store;
  const size_t count = std::min(turn.Joins().size(), kJoinsPerTurn);
  // Names and groups compared in their shown form: rows hold it, or (earlier versions) the form
  // a name arrived in.
  std::map<std::pair<std::string, std::string>, std::vector<SeenRow>> seen;
  for (size_t i = 0; i < count; ++i) seen[{ShownName(turn.Joins()[i].inviter), ShownName(turn.Joins()[i].invitee)}];
  // Only the rows of the kept joins' names have their group and date read.
  const bool walked = store.WalkInvitations(INT32_MAX, [&](InvitationRow& row) {
    const auto rows = seen.find({ShownName(row.Inviter()), ShownName(row.Invitee())});
    if (rows != seen.end()) rows->second.push_back({ShownName(row.Group()), std::string(row.Date())});
    return true;
  });
  if (!walked) return 0;
  size_t done = 0, written = 0, duplicates = 0, refused = 0;
  for (; done < count; ++done) {
    const KeptJoin& join = turn.Joins()[done];
    std::vector<SeenRow>& rows = seen[{ShownName(join.inviter), ShownName(join.invitee)}];
    const std::string shownGroup = ShownName(join.groupName);
    const auto same = [&](const SeenRow& row) { return row.group == shownGroup && row.date == join.date; };
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const SeenRow& row) { return !row.written && same(row); })) {
      continue;  // written before a turn was cut short
    }
    // The rows written for the same notice in this turn are not counted, as the notice's own
    // rows never are when it is recorded at once.
    const bool duplicate =
        join.several ? std::any_of(rows.begin(), rows.end(),
                                   [&](const SeenRow& row) { return !(row.written && same(row)); })
                     : !rows.empty() && rows.front().group == shownGroup;
    if (duplicate) {
      ++duplicates;
      context.model.Log("补记时发现 微信群【" + join.groupName + "】" + join.inviter + "邀请" +
                        join.invitee + "加入了群聊 为重复邀请，未记录\r\n");
      continue;
    }
    std::string refusal;
    if (!store.InsertInvitation(join.inviter, join.invitee, join.groupName, join.date, &refusal)) {
      if (refusal.empty()) break;  // the database refused: the rest waits
      ++refused;
      context.model.Log("补记时 微信群【" + join.groupName + "】" + join.inviter + "邀请" +
                        join.invitee + "加入了群聊 写入数据库失败（" + refusal + "），未记录\r\n");
      continue;
    }
    rows.push_back({shownGroup, join.date, true});
    ++written;
    ++context.counters.joinsRecorded;
  }
  const std::string problem = turn.DropFront(done);
  if (done > 0) {
    std::string text = "暂存的邀请已补记到数据库：写入 " + std::to_string(written) + " 条";
    if (duplicates > 0) text += "，重复邀请 " + std::to_string(duplicates) + " 条未记录";
    if (refused > 0) text += "，" + std::to_string(refused) + " 条无法写入";
    if (!turn.Empty()) text += "，还有 " + std::to_string(turn.Joins().size()) + " 条暂存";
    context.model.Log(text + "\r\n");
  }
  if (!problem.empty()) context.model.Log(problem + "\r\n");
  return done;
}

// Keeps an invitee's join that the database did not take (or that must wait behind older kept
// ones) and says so; `shown` is the join as the log names it. True when it is kept, and so counted
// as recorded.
bool Keep(const RuleEnv& env, JoinBacklog::Turn& turn, const KeptJoin& join,
          const std::string& shown) {
  std::string problem;
  const bool kept = turn.Keep(join, &problem);
  const std::string fault = env.store().Fault();
  const std::string text =
      shown + (kept ? "暂未写入数据库" + (fault.empty() ? std::string() : "（" + fault + "）") +
                          "，已暂存，数据库恢复后补记"
                    : "未能记录：暂存的邀请已满 " + std::to_string(JoinBacklog::kMaxJoins) + " 条");
  env.Balloon("新人提示", NowText() + text, 2);
  env.Log(text + "\r\n");
  if (!problem.empty()) env.Log(problem + "\r\n");
  return kept;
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

void WriteKeptJoins(RobotContext& context) {
  for (;;) {
    JoinBacklog::Turn turn = context.keptJoins.Take();
    if (WriteOut(context, turn) == 0 || turn.Empty()) return;
  }
}

std::string RecordInvitation(const RuleEnv& env, const std::string& notice,
                             const std::string& group, const std::string& groupName, int total,
                             int sinceLast) {
  const std::string inviter = InviterOf(notice);
  // A join that cannot be written now keeps the moment it came.
  const std::string date = NowText();
  {
    JoinBacklog::Turn turn = env.context.keptJoins.Take();
    // Joins kept earlier go first, so the rows keep the order in which the joins came; once one
    // join is kept, the ones after it are kept behind it.
    WriteOut(env.context, turn);
    const int rows = turn.Empty() ? env.store().CountRows("邀请记录") : 0;
    // Writes a join the duplicate test let through, or keeps it for later; true when it counts.
    const auto record = [&](const std::optional<bool>& duplicate, const std::string& invitee,
                            bool several, const std::string& shown) {
      std::string refusal;
      const bool stored =
          duplicate.has_value() &&
          env.store().InsertInvitation(inviter, invitee, groupName, NowText(), &refusal);
      if (!refusal.empty()) {  // a row no database takes: said, neither kept nor counted
        const std::string text = shown + "写入数据库失败（" + refusal + "），未记录";
        env.Balloon("新人提示", NowText() + text, 2);
        env.Log(text + "\r\n");
        return false;
      }
      if (!stored && !Keep(env, turn, {inviter, invitee, groupName, date, several}, shown))
        return false;
      ++total;
      ++sinceLast;
      if (stored) ++env.context.counters.joinsRecorded;
      return stored;
    };
    if (!NamesSeveralInvitees(notice)) {
      const std::string invitee = InviteeForRecording(notice);
      const std::optional<bool> duplicate =
          turn.Empty() ? IsDuplicateInGroup(env, rows, inviter, invitee, groupName) : std::nullopt;
      const std::string shown = "微信群【" + groupName + "】" + notice;
      if (duplicate == true) {
        env.Balloon("新人提示", NowText() + notice + "为重复邀请未记录", 1);
        env.Log(shown + "为重复邀请未记录\r\n");
      } else if (record(duplicate, invitee, false, shown)) {
        env.Balloon("新人提示", NowText() + notice, 1);
        env.Log(shown + "\r\n");
      }
    } else {
      for (const std::string& invitee : InviteeList(notice)) {
        const std::string joined = inviter + "邀请" + invitee + "加入了群聊";
        const std::string shown = "微信群【" + groupName + "】" + joined;
        const std::optional<bool> duplicate =
            turn.Empty() ? IsDuplicateAnywhere(env, rows, inviter, invitee) : std::nullopt;
        if (duplicate == true) {
          const std::string text = joined + "【" + groupName + "】的邀请为重复邀请，未记录";
          env.Balloon("新人提示", NowText() + text, 1);
          env.Log(text + "\r\n");
        } else if (record(duplicate, invitee, true, shown)) {
          env.Balloon("新人提示", NowText() + joined, 1);
          env.Log(shown + "\r\n");
        }
      }
    }
  }

  const PlaceholderNames names{InviteeList(notice), groupName, inviter};
  const std::string welcomePicture = env.Text(Setting::kWelcomePicture);
  if (!welcomePicture.empty() && env.On(Setting::kWelcomeOn)) {
    SendPicture(env, group, welcomePicture);
    SendGreeting(env, group, FillNames(env.Text(Setting::kWelcomeText), names));
  }

  const std::string everyN = env.Text(Setting::kEveryN);
  if (!everyN.empty() && env.On(Setting::kEveryNOn) && sinceLast >= LeadingNumber(everyN)) {
    sinceLast = 0;
    const std::string picture = env.Text(Setting::kEveryNPicture);
    if (!picture.empty()) SendPicture(env, group, picture);
    SendGreeting(env, group, FillNames(env.Text(Setting::kEveryNText), names));
  }
  return std::to_string(total) + "--" + std::to_string(sinceLast);
}

}  // namespace qunbot
