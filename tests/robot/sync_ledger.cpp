/*
 * Injects messages of four kinds in turn into the simulator, then tallies for each one how often
 * the robot acted on it and whether its lasting effect appeared. InjectNext keeps an Entry with
 * the name, and for three kinds the user name, that its message carries. Count reads the
 * simulator's requests, sent texts, removed members and accepted friends, the store's invitation
 * rows and the view's log. It cuts a key out of each with Occurrences and looks up each entry's
 * name or user among those keys. A tally is only meaningful after the injected messages have been
 * handled.
 */
#include "tests/robot/sync_ledger.h"

#include <map>

#include "net/text_helpers.h"

namespace qunbot::testing {
namespace {

// The keyword PrepareView enters in 编辑框2 and every advert writes, so the keyword rule removes the
// advert's sender.
constexpr char kKeyword[] = "招代理";

// How often each key occurs, the key cut out of every text by `between` left and right.
std::map<std::string, int> Occurrences(const std::vector<std::string>& texts, const std::string& left,
                                       const std::string& right) {
  std::map<std::string, int> count;
  for (const std::string& text : texts) {
    std::string key = TextBetween(text, left, right);
    // Texts from which TextBetween yields an empty key are not counted. A removal body holding
    // "DelMemberList":"@ad2" counts @ad2 once.
    if (!key.empty()) ++count[key];
  }
  return count;
}

}  // namespace

SyncLedger::SyncLedger(sim::ChatSim& sim, std::string group, std::string inviter)
    : sim_(sim), group_(std::move(group)), inviter_(std::move(inviter)) {}

void SyncLedger::PrepareView(TestView& view) {
  view.SetChecked("选择框_关键字踢人", true);
  view.SetControlText("编辑框2", kKeyword);
  view.SetControlText("编辑框_违规", "因违规被移除群聊");
  view.SetChecked("选择框_好友", true);
  view.SetControlText("编辑框_好友图片", "");
  view.SetChecked("选择框_禁止", false);
}

void SyncLedger::InjectNext() {
  // n is the new entry's 1-based number, and (n - 1) % 4 picks its kind: 1 is a join, 2 an advert,
  // 3 a query, 4 a friend request, and 5 is a join again. Putting n into each name and user keeps
  // every entry's key unique across the run.
  const int n = Injected() + 1;
  const std::string number = std::to_string(n);
  switch (static_cast<Kind>((n - 1) % 4)) {
    case Kind::kJoin:
      // A join has no user name: the inviter invites the newcomer only by name.
      entries_.push_back({Kind::kJoin, "新人" + number, ""});
      sim_.InjectInvitation(group_, LocalToUtf8(inviter_), {LocalToUtf8(entries_.back().name)});
      break;
    case Kind::kAdvert:
      entries_.push_back({Kind::kAdvert, "广告" + number, "@ad" + number});
      // The advert's sender is added as a group member before writing, so the removal has a member
      // to name.
      sim_.AddMember(group_, {entries_.back().user, LocalToUtf8(entries_.back().name), "", 0});
      sim_.InjectText(group_, entries_.back().user, LocalToUtf8(kKeyword));
      break;
    case Kind::kQuery:
      entries_.push_back({Kind::kQuery, "问者" + number, "@q" + number});
      sim_.AddMember(group_, {entries_.back().user, LocalToUtf8(entries_.back().name), "", 0});
      sim_.InjectText(group_, entries_.back().user, LocalToUtf8("邀请查询"));
      break;
    case Kind::kFriend:
      entries_.push_back({Kind::kFriend, "好友" + number, "@fr" + number});
      sim_.InjectFriendRequest(entries_.back().user, LocalToUtf8(entries_.back().name), "ticket-" + number,
                               LocalToUtf8("你好"));
      break;
  }
}

SyncLedger::Tally SyncLedger::Count(InvitationStore& store, TestView& view) const {
  std::vector<std::string> removals, verifications, replies, rows;
  for (const sim::RecordedRequest& r : sim_.Requests()) {
    // Requests are sorted by URL substring: removal bodies carry DelMemberList and verification
    // bodies carry Value.
    if (r.url.find("webwxupdatechatroom") != std::string::npos) removals.push_back(r.body);
    if (r.url.find("webwxverifyuser") != std::string::npos) verifications.push_back(r.body);
  }
  // The leading "|" gives Occurrences a left marker. A reply "问者3共邀请…" becomes "|问者3共邀请…" and
  // yields the key 问者3.
  for (const sim::SentText& sent : sim_.SentTexts()) replies.push_back("|" + Utf8ToLocal(sent.text));
  store.ForEachInvitation([&](const std::string& by, const std::string& who, const std::string&,
                              const std::string&) {
    // Rows are written as "by|who|", so cutting between inviter + "|" and "|" counts only the
    // newcomers this inviter brought.
    rows.push_back(by + "|" + who + "|");
    return true;
  });
  const auto removed = Occurrences(removals, "\"DelMemberList\":\"", "\"");
  const auto verified = Occurrences(verifications, "\"Value\":\"", "\"");
  const auto answered = Occurrences(replies, "|", "共邀请");
  const auto joined = Occurrences(view.LogTexts(), inviter_ + "邀请", "加入了群聊");
  const auto recorded = Occurrences(rows, inviter_ + "|", "|");
  std::map<std::string, int> removedNow, accepted;
  for (const sim::RemovedMember& r : sim_.RemovedMembers()) ++removedNow[r.member];
  for (const sim::AcceptedFriend& f : sim_.AcceptedFriends()) ++accepted[f.userName];

  // Keys that never occurred count as 0.
  auto at = [](const std::map<std::string, int>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
  };
  Tally tally;
  for (const Entry& e : entries_) {
    int acted = 0;
    int effect = 0;
    switch (e.kind) {
      case Kind::kJoin:
        acted = at(joined, e.name);
        effect = at(recorded, e.name);
        break;
      case Kind::kAdvert:
        acted = at(removed, e.user);
        effect = at(removedNow, e.user);
        break;
      case Kind::kQuery:
        acted = at(answered, e.name);
        // For a query the reply is both the action and its lasting effect.
        effect = acted;
        break;
      case Kind::kFriend:
        acted = at(verified, e.user);
        effect = at(accepted, e.user);
        break;
    }
    ++tally.injected;
    // Handled once needs exactly one action and exactly one effect.
    if (acted == 1 && effect == 1) {
      ++tally.once;
      continue;
    }
    // Lost if either count is 0. Otherwise at least one count exceeds 1, for example acted 2 and
    // effect 1, which is counted as twice.
    if (acted == 0 || effect == 0) {
      ++tally.lost;
    } else {
      ++tally.twice;
    }
    tally.problems.push_back(LocalToUtf8(e.name) + ": acted on " + std::to_string(acted) + ", effect " +
                             std::to_string(effect));
  }
  return tally;
}

std::string SyncLedger::Tally::Summary() const {
  return "injected " + std::to_string(injected) + " / handled " + std::to_string(once) + " / lost " +
         std::to_string(lost) + " / handled twice " + std::to_string(twice);
}

}  // namespace qunbot::testing
