// The Robot's statistics and exports: writing the day's counts, the statistics chart, the
// ranking of invitations for an export. Part of Robot (robot/robot.h).
#include "net/local_clock.h"
#include "robot/robot.h"
#include "robot/rules/rule_env.h"
#include "robot/stats/statistics_counts.h"
#include "storage/invitation_store.h"

namespace qunbot {

std::string Robot::FlushStatistics(bool askNames) {
  DailyStatistics::Namer namer;
  // A namer is set only when names are asked for and a service exists. WriteStatistics passes
  // false, so Flush then gets an empty namer and makes no member request.
  if (askNames && service_ != nullptr) {
    namer = [this](const std::string& group, const std::vector<std::string>&) {
      std::map<std::string, std::string> names;
      // One member request per group maps each member's UserName to DisplayName. The second
      // argument is not used.
      for (const MemberInfo& member : Service().GetGroupMembers(group))
        names[member.UserName] = member.DisplayName;
      return names;
    };
  }
  const std::string why = context_.statistics.Flush(*context_.store, context_.clock->Now(), namer);
  // A success clears the notice, so the next failure is logged even if its reason is the same. A
  // reason repeated while failing is logged only once.
  if (why.empty()) {
    statisticsFault_.Clear();
  } else if (statisticsFault_.First(why)) {
    context_.model.Log("群统计未写入数据库（" + why + "），稍后再试\r\n");
  }
  return why;
}

std::string Robot::WriteStatistics() { return FlushStatistics(false); }

void Robot::ChartStatistics(RowId groupRow, std::function<void(StatisticsChart)> done) {
  Post([this, groupRow, done = std::move(done)](std::stop_token) {
    // The counts are written first so that the chart read below includes them. A failure here is
    // only logged, and the chart still reads what the store holds.
    FlushStatistics(true);
    const RobotState state = context_.model.Snapshot();
    std::vector<std::string> groups;
    std::string scope;
    for (const GroupRow& row : state.groups) {
      // With 0, every ticked group is counted and `scope` stays empty. Otherwise only the row with
      // that id is counted, and an unknown id yields no groups.
      if (groupRow == 0 ? row.ticked : row.id == groupRow) groups.push_back(row.name);
      if (row.id == groupRow) scope = row.name;
    }
    std::tm now{};
    ToLocalTime(context_.clock->Now(), &now);
    // std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become 2024
    // and 1.
    const ChartDate today{now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
    // The range covers kChartDays days ending today. If kChartDays were 30, it would run from 29
    // days before today through today.
    const std::vector<StatisticsRow> rows = context_.store->StatisticsBetween(
        DayText(DaysBefore(today, kChartDays - 1)), DayText(today));
    done(CountStatistics(rows, groups, today, std::move(scope)));
  });
}

void Robot::RunJob(std::function<void()> job) {
  Post([job = std::move(job)](std::stop_token) { job(); });
}

void Robot::RankInvitations(
    RowId groupRow, std::function<void(std::vector<RankingPlace>, std::string problem)> done) {
  Post([this, groupRow, done = std::move(done)](std::stop_token) {
    // Without a service, members cannot be read, so `done` gets an empty list and the reason.
    if (service_ == nullptr) return done({}, "未登录，无法读取群成员");
    const RobotState state = context_.model.Snapshot();
    const RuleEnv common{context_, Service(), state};
    std::vector<RankingPlace> places;
    bool any = false;
    for (const GroupRow& row : state.groups) {
      if (!(groupRow == 0 ? row.ticked : row.id == groupRow)) continue;
      any = true;
      const auto ranked = RankGroup(common.ForGroup(row.name), row.userName, row.name);
      // One group that fails ends the whole ranking with an empty list, and the places gathered
      // from earlier groups are dropped.
      if (!ranked) return done({}, "【" + row.name + "】的群成员或邀请记录读取失败");
      places.insert(places.end(), ranked->begin(), ranked->end());
    }
    // `any` tells "nothing ticked" or "no such row" apart from a real empty ranking.
    if (!any) return done({}, groupRow == 0 ? "没有勾选的群" : "没有这个群");
    done(std::move(places), "");
  });
}

}  // namespace qunbot
