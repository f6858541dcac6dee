// window_bench: what the real main window costs the robot's rules.
//
//   window_bench [MESSAGES]      (keyword messages, default 300; rankings are MESSAGES / 10)
//
// The rules run on a worker, as the message loop runs them, against a scripted service (no
// network) and a real store, for one keyword message (10 group rows, 5 admin rows) and one
// "邀请排行" of a 500-member group over 2,000 invitation rows. Each is measured twice in the same
// run: with no view, and with the real Qt main window offscreen bound to the robot's model (its view
// shows every change on this thread, which serves events meanwhile). It prints per message: the
// blocking hand-offs to the window thread (the rules never wait for the window: 0), the changes
// the model announced (each one queued call to the window thread), wall time and CPU time (the
// whole process: the worker and the window thread), and the window's cost as a ratio. The running
// log's file is switched off, as the earlier figures had no such file; the window is made and not
// shown, as there.
#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/main_window.h"
#include "app/tray_notifier.h"
#include "app/window_view.h"
#include "bench/robot/bench_clock.h"
#include "net/text_helpers.h"
#include "robot/rules/group_dispatch.h"
#include "robot/robot.h"
#include "storage/invitation_store.h"
#include "tests/robot/fake_service.h"

namespace qunbot {
namespace {

namespace fs = std::filesystem;

using bench::CpuSeconds;
using bench::WallSeconds;

std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

struct Figures {
  double wallMs = 0, cpuMs = 0, changes = 0;
};

// Runs `n` messages on a worker while this thread serves the window's events (and shows them).
Figures Run(Robot& robot, ChatService& service, const IncomingMessage& message, int n) {
  std::atomic<bool> done{false};
  std::atomic<long> changes{0};
  const int counter = robot.Model().Subscribe([&](const Change&) { ++changes; });
  const double wall = WallSeconds(), cpu = CpuSeconds();
  std::thread worker([&] {
    for (int i = 0; i < n; ++i) HandleMessage(robot.Context(), service, message);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  QCoreApplication::processEvents();
  const Figures figures{(WallSeconds() - wall) * 1000 / n, (CpuSeconds() - cpu) * 1000 / n,
                        static_cast<double>(changes) / n};
  robot.Model().Unsubscribe(counter);
  return figures;
}

void Print(const char* what, const char* view, const Figures& f) {
  std::printf("%-34s %-12s %3d hand-offs %6.1f changes %8.3f ms wall %8.3f ms CPU\n", what, view, 0, f.changes,
              f.wallMs, f.cpuMs);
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

  testing::FakeService service;
  InvitationStore store;
  store.OpenInvitationStore(run);
  Robot robot({.store = &store, .service = &service, .runDir = run});
  RobotModel& model = robot.Model();
  model.SetOwnNames(L("小助手"), "@robotself");
  model.SetLogSink(nullptr);  // no running log on the disk: its flush per line is not the window's

  // 10 groups (the served one last), 5 admins elsewhere, the keyword rule on.
  std::vector<GroupRow> groups;
  for (int i = 0; i < 10; ++i) {
    groups.push_back({.number = std::to_string(i + 1), .name = L("群") + std::to_string(i),
                      .userName = i == 9 ? "@@g" : "@@other" + std::to_string(i), .ticked = i % 2 == 1});
  }
  model.ReplaceGroups(groups);
  for (int i = 0; i < 5; ++i) {
    model.AppendAdmin({.number = std::to_string(i + 1), .groupId = "@@other" + std::to_string(i),
                       .nick = L("管") + std::to_string(i), .userName = "@admin" + std::to_string(i)});
  }
  model.SetOn(Setting::kKeywordKick, true);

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

  const IncomingMessage keyword{"@@g", "1", "@u7:<br/>" + L("招代理"), "", ""};
  const IncomingMessage ranking{"@@g", "1", "@u8:<br/>" + L("邀请排行"), "", ""};
  const int rankings = std::max(1, messages / 10);
  std::printf("window_bench: rules on a worker, %d keyword messages, %d rankings\n", messages, rankings);
  const Figures bareKeyword = Run(robot, service, keyword, messages);
  const Figures bareRanking = Run(robot, service, ranking, rankings);

  MainWindow window;
  TrayNotifier tray;
  WindowView view(robot, &window, &tray);
  view.SetNoticeHandler([](const QString&) {});
  QCoreApplication::processEvents();  // the window as the earlier figures had it: made, not shown
  const Figures shownKeyword = Run(robot, service, keyword, messages);
  const Figures shownRanking = Run(robot, service, ranking, rankings);

  Print("keyword message (removal)", "no view", bareKeyword);
  Print("keyword message (removal)", "real window", shownKeyword);
  Print("ranking, 500 members, 2,000 rows", "no view", bareRanking);
  Print("ranking, 500 members, 2,000 rows", "real window", shownRanking);
  std::printf("the window's share: keyword message %.2fx the CPU without it, ranking %.2fx\n",
              shownKeyword.cpuMs / bareKeyword.cpuMs, shownRanking.cpuMs / bareRanking.cpuMs);
  robot.RequestStop();
  robot.WaitStopped(5000);
  store.CloseInvitationStore();
  std::error_code ignored;
  fs::remove_all(run, ignored);
  return 0;
}
