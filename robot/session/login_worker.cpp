/*
 * Shows a login QR code and polls it until the phone confirms. ShowFreshCode retries the fetch
 * with growing waits until a code is shown. PollUntilLoggedIn asks WaitForScan once per second.
 * When the code is refused or the login fails, it calls ShowFreshCode and keeps polling. Both
 * functions end with false once `stop` is requested, whether that happens during a service call or
 * during a wait.
 */
#include "robot/session/login_worker.h"

#include "robot/session/backoff.h"
#include "robot/session/connection_report.h"
#include "robot/robot_context.h"
#include "webwx/webwx_client.h"

namespace qunbot {

bool ShowFreshCode(RobotContext& context, std::stop_token stop) {
  Backoff backoff;
  for (;;) {
    ServiceProblem problem;
    const std::string code = context.client->GetLoginQrCode(&problem);
    // Stop is checked after the call returns, so a fetch that was in flight when stop came shows
    // and reports nothing.
    if (stop.stop_requested()) return false;
    if (!code.empty() && problem.ok()) {
      context.model.ShowQrPicture(code, true);
      ReportConnection(context, ConnectionState::kWaitingForScan);
      return true;
    }
    context.model.ShowQrPicture("", false);  // no code that cannot work stays shown
    ReportConnection(context, ConnectionState::kFailed, DescribeProblem("获取二维码", problem));
    // Each failure waits longer than the one before. WaitFor returning false means stop came
    // during the wait.
    if (!context.clock->WaitFor(stop, backoff.NextMs())) return false;
  }
}

bool PollUntilLoggedIn(RobotContext& context, std::stop_token stop) {
  Clock& clock = *context.clock;
  Backoff backoff;
  while (!stop.stop_requested()) {
    std::string picture;
    ServiceProblem problem;
    const int state = context.client->WaitForScan(picture, &problem);
    if (stop.stop_requested()) return false;
    // The refused case is tested before the general ok test, so an invalid code leads to a new
    // code instead of another poll of the old one.
    if (problem.kind == ServiceProblem::Kind::kRefused) {  // the code is no longer valid
      ReportConnection(context, ConnectionState::kFailed, DescribeProblem("二维码已失效，重新获取", problem));
      if (!clock.WaitFor(stop, backoff.NextMs()) || !ShowFreshCode(context, stop)) return false;
      continue;
    }
    if (!problem.ok()) {
      ReportConnection(context, ConnectionState::kFailed, DescribeProblem("等待扫码", problem));
      if (!clock.WaitFor(stop, backoff.NextMs())) return false;
      continue;
    }
    // Any readable answer resets the backoff, so a later failure starts again from the shortest
    // wait.
    backoff.Reset();
    // State 0 only clears an earlier failure. Otherwise nothing is reported, so the same state is
    // not reported again on every poll.
    if (state == 0 && context.connection.State() == ConnectionState::kFailed) {
      ReportConnection(context, ConnectionState::kWaitingForScan);
    }
    if (state == 1) {
      context.model.ShowQrPicture(picture, false);  // the avatar
      ReportConnection(context, ConnectionState::kScanned);
    }
    if (state == 2) {
      // A one-second pause follows a confirmation before CompleteLogin is called.
      if (!clock.WaitFor(stop, 1000)) return false;
      ServiceProblem refusal;
      if (context.client->CompleteLogin(&refusal)) {
        if (stop.stop_requested()) return false;
        context.model.DropLoginCode();  // a code that was never replaced by the avatar
        ReportConnection(context, ConnectionState::kLoggedIn);
        context.model.AddTrayIcon("微信登陆成功");
        context.model.Balloon("微信登录成功", "后台运行成功", 1);
        context.model.Log("微信登录成功\r\n");
        return true;
      }
      // Refused or unreadable: say why, show a fresh code at once, then the notice.
      ReportConnection(context, ConnectionState::kFailed, DescribeProblem("登录", refusal));
      if (!ShowFreshCode(context, stop)) return false;
      context.model.Notice("登入失败：" + ProblemText(refusal));
    }
    // Every branch that neither returns nor continues ends here, which paces the polls to one per
    // second.
    if (!clock.WaitFor(stop, 1000)) return false;
  }
  return false;
}

}  // namespace qunbot
