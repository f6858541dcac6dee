// robot_bench: figures for the robot's rules.
//
//   robot_bench [ROWS]      (ROWS invitation rows, default 100000)
//
// 1. The ranking of a 500-member group over ROWS rows of 邀请记录, against the simulator over
//    loopback HTTPS: the robot's way (one member-data request and one walk per command) beside the
//    one-request-per-member way (CountValidInvitees for every member), in the same run.
// 2. CPU time of one join notice (a duplicate walk over ROWS rows and an insert), one keyword
//    message, one smart-reply question against 1,000 stored questions.
// 3. Resident memory while 10,000 messages are handled (no growth expected).
// 4. The running log: wall time per line written and flushed to the disk.
// The database with ROWS rows is built once and kept in the temp folder for later runs.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench/resident_memory.h"
#include "bench/robot/bench_clock.h"
#include "net/text_helpers.h"
#include "robot/rules/group_dispatch.h"
#include "robot/rules/invitations.h"
#include "robot/rules/group_message.h"
#include "robot/rules/invite_stats.h"
#include "robot/files/log_line.h"
#include "robot/rules/rule_env.h"
#include "robot/files/running_log.h"
#include "robot/rules/smart_reply.h"
#include "robot/session/webwx_chat_service.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "tests/robot/fake_service.h"
#include "tests/robot/test_view.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;
using testing::TestView;

constexpr int kMembers = 500;

using bench::CpuSeconds;
using bench::WallSeconds;

using bench::ResidentKb;

std::string MemberName(int i) { return "M" + std::to_string(i) + "x"; }

// A run folder whose 数据库.mdb holds `rows` invitations of the ranking's group (inviters are the
// members, invitees half present, half gone) and 1,000 questions; built once, then copied.
fs::path PreparedRunDir(int rows) {
  const fs::path cache = fs::temp_directory_path() / ("qunbot-bench-" + std::to_string(rows));
  const fs::path cached = cache / fs::path(u8"数据库.mdb");
  if (!fs::exists(cached)) {
    fs::create_directories(cache);
    { InvitationStore create; create.OpenInvitationStore(cache); }
    std::unique_ptr<jet::Database> db;
    if (!jet::Database::Open(cached, true, &db).ok()) return {};
    std::fprintf(stderr, "building %d rows (once)...\n", rows);
    for (int i = 0; i < rows; ++i) {
      const std::string inviter = MemberName(i % kMembers);
      // Even rows name a member of the group (still present), odd rows someone who left.
      const std::string invitee =
          i % 2 ? "gone" + std::to_string(i) + "y" : MemberName((i * 7 + 3) % kMembers);
      db->Append(u"邀请记录", {jet::Value::Text(LocalToUtf16(inviter)),
                               jet::Value::Text(LocalToUtf16(invitee)),
                               jet::Value::Text(LocalToUtf16("榜单群")),
                               jet::Value::Text(LocalToUtf16("2026年1月1日"))});
    }
    for (int i = 0; i < 1000; ++i) {
      db->Append(u"智能回复", {jet::Value::Text(LocalToUtf16("问题" + std::to_string(i))),
                               jet::Value::Text(LocalToUtf16("答案" + std::to_string(i)))});
    }
  }
  const fs::path run = fs::temp_directory_path() / ("qunbot-bench-run-" + std::to_string(getpid()));
  fs::create_directories(run / fs::path(u8"图片"));
  fs::copy_file(cached, run / fs::path(u8"数据库.mdb"), fs::copy_options::overwrite_existing);
  return run;
}

struct SimSession {
  sim::ChatSim sim{[] {
    sim::Options o;
    o.recordRequests = false;
    return o;
  }()};
  std::unique_ptr<WebWxClient> client;
  std::string group;
};

bool LogIn(SimSession& s, const fs::path& dir, int rows) {
  if (!s.sim.Start()) return false;
  s.sim.SetAccount(FromU8(u8"小助手"), "@robotself");
  sim::ContactSeed group;
  group.nickName = FromU8(u8"榜单群");
  for (int i = 0; i < kMembers; ++i) {
    group.members.push_back({"@u" + std::to_string(i), MemberName(i), "", 0});
  }
  s.group = s.sim.AddGroup(group);
  s.sim.WriteServiceFile(dir / "service.ini");
  ServiceConfig config = DefaultServiceConfig();
  std::string error;
  if (!LoadServiceConfig((dir / "service.ini").string(), &config, &error)) return false;
  s.client = std::make_unique<WebWxClient>(config);
  s.client->GetLoginQrCode();
  s.sim.ScanQrCode();
  s.sim.ConfirmLogin();
  std::string picture;
  for (int i = 0; i < 20; ++i) {
    if (s.client->WaitForScan(picture) == 2) break;
  }
  if (!s.client->CompleteLogin()) return false;
  std::string nick, sig, user;
  s.client->InitSession(nick, sig, user);
  return !user.empty();
}

// Counts the service calls of a ChatService.
class CountingService : public WebWxChatService {
 public:
  using WebWxChatService::WebWxChatService;
  int memberData = 0;
  int memberLists = 0;
  std::string GetMemberNames(const std::string& group) override {
    ++memberData;
    return WebWxChatService::GetMemberNames(group);
  }
  std::vector<MemberInfo> GetGroupMembers(const std::string& group) override {
    ++memberLists;
    return WebWxChatService::GetGroupMembers(group);
  }
  int SendText(const std::string&, const std::string&) override { return 1; }
};

void RankingFigures(const fs::path& run, int rows) {
  SimSession s;
  if (!LogIn(s, run, rows)) {
    std::printf("ranking: simulator login failed\n");
    return;
  }
  InvitationStore store;
  store.OpenInvitationStore(run);
  RobotContext context;
  context.store = &store;
  context.runDir = run;
  context.model.SetOwnNames("小助手", "@robotself");
  const RobotState state = context.model.Snapshot();

  CountingService ours(*s.client);
  RuleEnv env{context, ours, state};
  const double cpu0 = CpuSeconds();
  double t0 = WallSeconds();
  GroupRow row;
  row.userName = s.group;
  row.name = "榜单群";
  IncomingMessage command;
  command.FromUserName = s.group;
  command.MsgType = "1";
  command.Content = "@u0:<br/>邀请排行";
  SendInviteRanking(env, ParseGroupMessage(row, command));
  const double oursSeconds = WallSeconds() - t0;
  const double oursCpu = CpuSeconds() - cpu0;  // the simulator's threads included
  const int oursLists = ours.memberLists, oursData = ours.memberData;
  // The counts the ranking ordered (the same two pieces it uses), to compare with the literal way.
  std::vector<std::string> names;
  for (const MemberInfo& m : ours.GetGroupMembers(s.group)) names.push_back(m.DisplayName);
  const std::map<std::string, int> oursCounts =
      ValidInviteesOf(env, names, CleanMemberData(ours.GetMemberNames(s.group)), "榜单群")
          .value_or(std::map<std::string, int>());

  CountingService literal(*s.client);
  RuleEnv literalEnv{context, literal, state};
  t0 = WallSeconds();
  std::vector<MemberInfo> members = literal.GetGroupMembers(s.group);
  int checked = 0;
  bool same = true;
  std::map<std::string, int> byName;
  for (const MemberInfo& m : members) {
    byName[m.DisplayName] = CountValidInvitees(literalEnv, m.DisplayName, s.group, "榜单群");
    ++checked;
  }
  const double literalSeconds = WallSeconds() - t0;
  for (const auto& [name, count] : byName) {
    auto it = oursCounts.find(name);
    same = same && count == (it == oursCounts.end() ? 0 : it->second);
  }
  std::printf("ranking, %zu members, %d rows:\n", members.size(), rows);
  std::printf("  one request per command : %8.2f s, %.2f s CPU  (%d member-list, %d member-data requests)\n",
              oursSeconds, oursCpu, oursLists, oursData);
  std::printf("  one request per member  : %8.2f s  (%d member-list, %d member-data requests)\n",
              literalSeconds, literal.memberLists, literal.memberData);
  std::printf("  ratio %.1fx; counts identical: %s (%d members)\n", literalSeconds / oursSeconds,
              same ? "yes" : "NO", checked);
}

// A robot model with a test view, the fake service and the real store in `run`, serving group 榜单群.
struct BenchRobot {
  explicit BenchRobot(const fs::path& run) {
    store.OpenInvitationStore(run);
    context.store = &store;
    context.runDir = run;
    context.model.SetOwnNames("小助手", "@robotself");
    window.AddGroup("榜单群", "@@g", true);
    service.members["@@g"] = {{"@a", "甲", "甲"}};
  }
  // The rules' environment over the model as it is now.
  RuleEnv Env() {
    state = context.model.Snapshot();
    return RuleEnv{context, service, state};
  }
  FakeService service;
  InvitationStore store;
  RobotContext context;
  TestView window{context.model};
  RobotState state;
};

void CpuFigures(const fs::path& run, int rows) {
  BenchRobot robot(run);
  TestView& window = robot.window;
  InvitationStore& store = robot.store;
  window.SetChecked("选择框_关键字踢人", true);
  window.SetControlText("编辑框2", "招兼职\r\n招代理\r\n卖东西\r\n说脏话");
  window.SetControlText("编辑框_违规", "因违规被移除群聊");
  const RuleEnv env = robot.Env();

  double t0 = CpuSeconds();
  RecordInvitation(env, "M0x邀请M3x加入了群聊", "@@g", "榜单群", 0, 0);  // a duplicate: full walk
  std::printf("join notice against %d rows (duplicate, whole walk): %.1f ms CPU\n", rows,
              (CpuSeconds() - t0) * 1000);
  t0 = CpuSeconds();
  RecordInvitation(env, "新人甲邀请新人乙加入了群聊", "@@g", "榜单群", 0, 0);  // new: walk + insert
  std::printf("join notice against %d rows (new, walk + insert): %.1f ms CPU\n", rows,
              (CpuSeconds() - t0) * 1000);

  const IncomingMessage keyword{"@@g", "1", "@a:<br/>招代理", "", ""};
  const int n = 1000;
  t0 = CpuSeconds();
  for (int i = 0; i < n; ++i) HandleMessage(robot.context, robot.service, keyword);
  std::printf("keyword message: %.1f us CPU each (the model, no view; fake service)\n",
              (CpuSeconds() - t0) * 1e6 / n);

  t0 = CpuSeconds();
  const int q = 20;
  std::string answer;
  for (int i = 0; i < q; ++i)
    answer = FindStoredAnswer(store, "@a:<br/>@小助手?问题999", "小助手", robot.context.questionPatterns);
  std::printf("smart-reply question against 1,000 questions (last one matches): %.2f ms CPU (%s)\n",
              (CpuSeconds() - t0) * 1000 / q, answer == "答案999" ? "found" : "NOT FOUND");

  // 500 questions written as patterns after them; the last one matches.
  for (int i = 0; i < 500; ++i) store.AddReply("*关键" + std::to_string(i) + "号*", "模式" + std::to_string(i));
  const std::string asked = "@a:<br/>@小助手?请问关键499号怎么办";
  t0 = CpuSeconds();
  answer = FindStoredAnswer(store, asked, "小助手", robot.context.questionPatterns);
  const double cold = (CpuSeconds() - t0) * 1000;
  t0 = CpuSeconds();
  for (int i = 0; i < q; ++i) answer = FindStoredAnswer(store, asked, "小助手", robot.context.questionPatterns);
  std::printf("smart-reply question against 1,000 plain and 500 pattern questions (last one matches): "
              "first %.1f ms CPU (patterns made), then %.2f ms CPU (%s)\n",
              cold, (CpuSeconds() - t0) * 1000 / q, answer == "模式499" ? "found" : "NOT FOUND");
}

void MemoryFigures(const fs::path& run) {
  BenchRobot robot(run);
  TestView& window = robot.window;
  window.SetChecked("选择框_踢人", true);
  window.SetControlText("编辑框_字数", "200");
  window.SetChecked("选择框_智能回复", true);
  std::printf("resident memory while handling messages:");
  for (int i = 0; i <= 10000; ++i) {
    // Text that goes to no rule, a long text that is removed, a question: the test view and
    // service records are cleared so that only the robot's own memory shows.
    const std::string body = i % 3 == 0 ? "普通消息" : (i % 3 == 1 ? std::string(500, 'x') : "问");
    HandleMessage(robot.context, robot.service, {"@@g", "1", "@u" + std::to_string(i) + ":<br/>" + body, "", ""});
    if (i % 100 == 0) {
      window.ClearRecords();
      robot.service.ClearCalls();
    }
    if (i % 2500 == 0) std::printf(" %d:%ld kB", i, ResidentKb());
  }
  std::printf("\n");
}

void RunningLogFigures(const fs::path& run) {
  RunningLog log(run);
  const int n = 500;
  const double t0 = WallSeconds();
  for (int i = 0; i < n; ++i) log.Append(LogLine("微信群【榜单群】甲邀请乙" + std::to_string(i) + "加入了群聊\r\n"));
  std::printf("running log: %.2f ms wall per line written and flushed to the disk (%d lines)\n",
              (WallSeconds() - t0) * 1000 / n, n);
}

}  // namespace
}  // namespace qunbot

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const auto run = qunbot::PreparedRunDir(rows);
  if (run.empty()) {
    std::fprintf(stderr, "cannot build the database\n");
    return 1;
  }
  qunbot::RankingFigures(run, rows);
  qunbot::CpuFigures(run, rows);
  qunbot::MemoryFigures(run);
  qunbot::RunningLogFigures(run);
  std::filesystem::remove_all(run);
  return 0;
}
