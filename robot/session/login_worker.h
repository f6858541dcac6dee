// The login: a fresh QR code shown, then polled until the operator has confirmed on the phone; the
// tray icon, "微信登录成功". Run by the Robot's login worker, which then fills the group list
// (contacts_worker.h) and starts the message loop.
//
// The connection state (connection_report.h) follows the login: 等待扫码 once a code is shown,
// 已扫码, 已登录; 连接失败 with the reason while the service cannot be reached or answers what
// cannot be read, retried with growing waits (robot/session/backoff.h), never in a tight loop. A code the
// service no longer accepts is replaced by a fresh one. A refused login (the service's code and
// message) shows a fresh code at once and then the notice "登入失败：" + the reason.
//
// Threads: a worker thread; every wait goes through the context's clock and ends early when `stop`
// is requested (a newer login, or the program's end), and so does the login. The client
// serialises its own operations; nothing here waits for a view.
#ifndef QUNBOT_ROBOT_SESSION_LOGIN_WORKER_H_
#define QUNBOT_ROBOT_SESSION_LOGIN_WORKER_H_

#include <stop_token>

namespace qunbot {

struct RobotContext;

// Fetches a new code, again and again with growing waits while the service cannot give one, and
// shows it. False when stopped first.
bool ShowFreshCode(RobotContext& context, std::stop_token stop);
// Polls the code shown until the session is granted (then reports the login); false when stopped.
bool PollUntilLoggedIn(RobotContext& context, std::stop_token stop);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_LOGIN_WORKER_H_
