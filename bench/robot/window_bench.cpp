// window_bench: what the real main window costs the robot's rules.
//
//   window_bench [MESSAGES]      (keyword messages, default 300; rankings are MESSAGES / 10)
//
// The real Qt main window runs offscreen on this thread; the rules run on a worker, as the
// message loop runs them, against a scripted service (no network) and a real store. For one
// keyword message (10 group rows, 5 admin rows) and one "邀请排行" of a 500-member group over
// 2,000 invitation rows it prints: the blocking hand-offs to the window thread, wall time and
// CPU time (the whole process: the worker and the window thread).
#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/main_window.h"
#include "app/qt_window_port.h"
#include "app/tray_notifier.h"
#include "net/text_helpers.h"
#include "robot/group_dispatch.h"
#include "robot/robot_context.h"
#include "robot/rule_env.h"
#include "storage/invitation_store.h"
#include "tests/robot/fake_service.h"

namespace qunbot {
namespace {

namespace fs = std::filesystem;

double WallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

// The window port, counting the calls that a worker hands to the window thread and waits for.
class CountingPort : public WindowPort {
 public:
  explicit CountingPort(WindowPort& inner) : inner_(inner) {}
  long HandOffs() const { return hand_offs_; }

  std::string ControlText(const std::string& c) override { return Count(), inner_.ControlText(c); }
  void SetControlText(const std::string& c, const std::string& t) override { Count(), inner_.SetControlText(c, t); }
  bool IsChecked(const std::string& c) override { return Count(), inner_.IsChecked(c); }
  void SetChecked(const std::string& c, bool v) override { Count(), inner_.SetChecked(c, v); }
  int RowCount(const std::string& l) override { return Count(), inner_.RowCount(l); }
  std::string CellText(const std::string& l, int r, int c) override { return Count(), inner_.CellText(l, r, c); }
  void SetCellText(const std::string& l, int r, int c, const std::string& t) override {
    Count(), inner_.SetCellText(l, r, c, t);
  }
  bool IsRowTicked(const std::string& l, int r) override { return Count(), inner_.IsRowTicked(l, r); }
  void SetRowTicked(const std::string& l, int r, bool v) override { Count(), inner_.SetRowTicked(l, r, v); }
  int AppendRow(const std::string& l, const std::string& c) override { return Count(), inner_.AppendRow(l, c); }
  void DeleteRow(const std::string& l, int r) override { Count(), inner_.DeleteRow(l, r); }
  void DeleteAllRows(const std::string& l) override { Count(), inner_.DeleteAllRows(l); }
  void DeleteMatchingRows(const std::string& l, const std::vector<std::pair<int, std::string>>& c) override {
    Count(), inner_.DeleteMatchingRows(l, c);
  }
  void AppendLog(const std::string& t) override { Count(), inner_.AppendLog(t); }
  bool AddTrayIcon(const std::string& t) override { return Count(), inner_.AddTrayIcon(t); }
  bool ShowBalloon(const std::string& a, const std::string& b, int k) override {
    return Count(), inner_.ShowBalloon(a, b, k);
  }
  void PlayAlertSound() override { Count(), inner_.PlayAlertSound(); }
  void SetTitle(const std::string& t) override { Count(), inner_.SetTitle(t); }
  void SetTimerInterval(const std::string& t, int ms) override { Count(), inner_.SetTimerInterval(t, ms); }
  void ShowPicture(const std::string& c, const std::string& b) override { Count(), inner_.ShowPicture(c, b); }
  int NoticeBox(int i, const std::string& t) override { return Count(), inner_.NoticeBox(i, t); }
  void PumpingWait(double s) override { inner_.PumpingWait(s); }

 private:
  void Count() { ++hand_offs_; }
  WindowPort& inner_;
  std::atomic<long> hand_offs_{0};
};

struct Figures {
  double wallMs = 0, cpuMs = 0, handOffs = 0;
};

// Runs `n` messages on a worker while this thread serves the window's events.
Figures Run(const RuleEnv& env, CountingPort& port, const IncomingMessage& message, int n) {
  std::atomic<bool> done{false};
  const long before = port.HandOffs();
  const double wall = WallSeconds(), cpu = CpuSeconds();
  std::thread worker([&] {
    for (int i = 0; i < n; ++i) HandleMessage(env, message);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  QCoreApplication::processEvents();
  return {(WallSeconds() - wall) * 1000 / n, (CpuSeconds() - cpu) * 1000 / n,
          static_cast<double>(port.HandOffs() - before) / n};
}

void Print(const char* what, const Figures& f) {
  std::printf("%-34s %8.1f hand-offs  %8.3f ms wall  %8.3f ms CPU\n", what, f.handOffs, f.wallMs, f.cpuMs);
}

}  // namespace
}  // namespace qunbot

int main(int argc, char** argv) {
  using namespace qunbot;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int messages = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  const fs::path run = fs::temp_directory_path() / ("qunbot-window-bench-" + std::to_string(::getpid()));
  fs::create_directories(run);

  MainWindow window;
  TrayNotifier tray;
  QtWindowPort qtPort(&window, &tray);
  qtPort.SetNoticeHandler([](int, const QString&) { return 1; });
  CountingPort port(qtPort);
  InvitationStore store;
  store.OpenInvitationStore(run);
  testing::FakeService service;
  RobotContext context;
  context.window = &port;
  context.store = &store;
  context.runDir = run;
  context.ownNickName.Set(L("小助手"));
  context.ownUserName.Set("@robotself");

  // 10 groups (the served one last), 5 admins elsewhere, the keyword rule on.
  const std::string groups = L("超级列表框_微信群");
  for (int i = 0; i < 10; ++i) {
    const int row = qtPort.AppendRow(groups, std::to_string(i + 1));
    qtPort.SetCellText(groups, row, 1, L("群") + std::to_string(i));
    qtPort.SetCellText(groups, row, 2, i == 9 ? "@@g" : "@@other" + std::to_string(i));
    qtPort.SetRowTicked(groups, row, i % 2 == 1);
  }
  const std::string admins = L("超级列表框_管理员");
  for (int i = 0; i < 5; ++i) {
    const int row = qtPort.AppendRow(admins, std::to_string(i + 1));
    qtPort.SetCellText(admins, row, 2, "@@other" + std::to_string(i));
    qtPort.SetCellText(admins, row, 3, L("管") + std::to_string(i));
    qtPort.SetCellText(admins, row, 4, "@admin" + std::to_string(i));
  }
  qtPort.SetChecked(L("选择框_关键字踢人"), true);
  qtPort.SetControlText(L("编辑框2"), L("招兼职\r\n招代理\r\n卖东西\r\n说脏话"));

  // A 500-member group whose member data names half of the 2,000 invitees.
  std::string data;
  for (int i = 0; i < 500; ++i) {
    const std::string name = "M" + std::to_string(i) + "x";
    service.members["@@g"].push_back({"@u" + std::to_string(i), name, name});
    data += "\"NickName\": \"" + name + "\",";
  }
  service.memberData["@@g"] = data;
  for (int i = 0; i < 2000; ++i) {
    const std::string invitee = i % 2 ? "gone" + std::to_string(i) + "y" : "M" + std::to_string((i * 7 + 3) % 500) + "x";
    store.InsertInvitation("M" + std::to_string(i % 500) + "x", invitee, L("群9"), "2026");
  }

  const RuleEnv env{context, service};
  std::printf("window_bench: real main window offscreen, rules on a worker, %d keyword messages\n", messages);
  Print("keyword message (removal)", Run(env, port, {"@@g", "1", "@u7:<br/>" + L("招代理"), "", ""}, messages));
  Print("ranking, 500 members, 2,000 rows", Run(env, port, {"@@g", "1", "@u8:<br/>" + L("邀请排行"), "", ""},
                                                 std::max(1, messages / 10)));
  store.CloseInvitationStore();
  qtPort.Close();
  std::error_code ignored;
  fs::remove_all(run, ignored);
  return 0;
}
