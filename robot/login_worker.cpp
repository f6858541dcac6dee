#include "robot/login_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "robot/backoff.h"
#include "robot/connection_report.h"
#include "robot/contacts_worker.h"
#include "robot/log_line.h"
#include "robot/message_loop.h"
#include "robot/robot_context.h"
#include "robot/window_port.h"
#include "webwx/webwx_client.h"

namespace qunbot {

const char* const kQrPictureControl = "图片框_code";

namespace {

std::atomic<std::uint64_t> current_login{0};

bool KeepGoing(std::uint64_t login) { return IsCurrentLogin(login) && !WorkersStopRequested(); }

// Waits `ms` milliseconds in short steps; false as soon as the login went stale or the program
// is ending.
bool WaitWhileCurrent(std::uint64_t login, int ms) {
  constexpr int kStepMs = 50;
  for (int waited = 0; waited < ms; waited += kStepMs) {
    if (!KeepGoing(login)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kStepMs, ms - waited)));
  }
  return KeepGoing(login);
}

// Fetches a new code, again and again with growing waits while the service cannot give one, and
// shows it. False when the login went stale first.
bool ShowFreshCode(RobotContext& context, std::uint64_t login) {
  Backoff backoff;
  for (;;) {
    ServiceProblem problem;
    const std::string code = context.client->GetLoginQrCode(&problem);
    if (!KeepGoing(login)) return false;
    if (!code.empty() && problem.ok()) {
      context.window->ShowPicture(kQrPictureControl, code);
      ReportConnection(context, ConnectionState::kWaitingForScan);
      return true;
    }
    context.window->ShowPicture(kQrPictureControl, "");  // no code that cannot work stays shown
    ReportConnection(context, ConnectionState::kFailed, DescribeProblem("获取二维码", problem));
    if (!WaitWhileCurrent(login, backoff.NextMs())) return false;
  }
}

// Polls until the phone confirms and the session is granted; false when the login went stale.
bool PollUntilLoggedIn(RobotContext& context, std::uint64_t login) {
  WindowPort& window = *context.window;
  Backoff backoff;
  while (KeepGoing(login)) {
    std::string picture;
    ServiceProblem problem;
    const int state = context.client->WaitForScan(picture, &problem);
    if (!KeepGoing(login)) return false;
    if (problem.kind == ServiceProblem::Kind::kRefused) {  // the code is no longer valid
      ReportConnection(context, ConnectionState::kFailed, DescribeProblem("二维码已失效，重新获取", problem));
      if (!WaitWhileCurrent(login, backoff.NextMs()) || !ShowFreshCode(context, login)) return false;
      continue;
    }
    if (!problem.ok()) {
      ReportConnection(context, ConnectionState::kFailed, DescribeProblem("等待扫码", problem));
      if (!WaitWhileCurrent(login, backoff.NextMs())) return false;
      continue;
    }
    backoff.Reset();
    if (state == 0 && context.connection.State() == ConnectionState::kFailed) {
      ReportConnection(context, ConnectionState::kWaitingForScan);
    }
    if (state == 1) {
      window.ShowPicture(kQrPictureControl, picture);
      ReportConnection(context, ConnectionState::kScanned);
    }
    if (state == 2) {
      window.PumpingWait(1);
      if (!KeepGoing(login)) return false;
      ServiceProblem refusal;
      if (context.client->CompleteLogin(&refusal)) return KeepGoing(login);
      // Refused or unreadable: say why, show a fresh code at once, then the notice.
      ReportConnection(context, ConnectionState::kFailed, DescribeProblem("登录", refusal));
      if (!ShowFreshCode(context, login)) return false;
      window.NoticeBox(48, "登入失败：" + ProblemText(refusal));
    }
    window.PumpingWait(1);
  }
  return false;
}

}  // namespace

std::uint64_t BeginLogin() { return ++current_login; }

bool IsCurrentLogin(std::uint64_t login) { return current_login == login; }

void LoginWorker(RobotContext& context, std::uint64_t login) {
  if (!PollUntilLoggedIn(context, login)) return;
  WindowPort& window = *context.window;
  ReportConnection(context, ConnectionState::kLoggedIn);
  window.AddTrayIcon("微信登陆成功");
  window.ShowBalloon("微信登录成功", "后台运行成功", 1);
  window.AppendLog(LogLine("微信登录成功\r\n"));
  StartWorker([&context] { ContactsWorker(context); });
}

WorkerHandle StartLoginWorker(RobotContext& context) {
  const std::uint64_t login = BeginLogin();
  return StartWorker([&context, login] { LoginWorker(context, login); });
}

WorkerHandle RestartLogin(RobotContext& context) {
  const std::uint64_t login = BeginLogin();
  return StartWorker([&context, login] {
    StopMessageLoop(context);
    if (ShowFreshCode(context, login)) LoginWorker(context, login);
  });
}

}  // namespace qunbot
