#include "robot/login_worker.h"

#include <atomic>

#include "net/text_helpers.h"
#include "robot/contacts_worker.h"
#include "robot/message_loop.h"
#include "robot/robot_context.h"
#include "robot/window_port.h"
#include "webwx/webwx_client.h"

namespace qunbot {

const char* const kQrPictureControl = "图片框_code";

namespace {

std::atomic<std::uint64_t> current_login{0};

bool KeepGoing(std::uint64_t login) { return IsCurrentLogin(login) && !WorkersStopRequested(); }

// Polls until the phone confirms and the session is granted; false when the login went stale.
bool PollUntilLoggedIn(RobotContext& context, std::uint64_t login) {
  WindowPort& window = *context.window;
  while (KeepGoing(login)) {
    std::string picture;
    const int state = context.client->WaitForScan(picture);
    if (!KeepGoing(login)) return false;
    if (state == 1) window.ShowPicture(kQrPictureControl, picture);
    if (state == 2) {
      window.PumpingWait(1);
      if (!KeepGoing(login)) return false;
      if (context.client->CompleteLogin()) return KeepGoing(login);
      window.NoticeBox(48, "登入失败");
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
  window.AddTrayIcon("微信登陆成功");
  window.ShowBalloon("微信登录成功", "后台运行成功", 1);
  window.AppendLog(NowText() + "微信登录成功\r\n");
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
    const std::string code = context.client->GetLoginQrCode();
    if (!KeepGoing(login)) return;
    context.window->ShowPicture(kQrPictureControl, code);
    LoginWorker(context, login);
  });
}

}  // namespace qunbot
