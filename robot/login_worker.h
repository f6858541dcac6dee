// The login: the worker that polls the shown QR code until the operator has confirmed on the
// phone, then adds the tray icon, reports "微信登录成功" and starts the ContactsWorker; and the
// restart that a click on the QR picture asks for.
//
// Each login has a number (BeginLogin). A LoginWorker of an older login ends at its next step
// instead of polling on, so only the newest login completes and starts the ContactsWorker. Workers
// also end when RequestWorkersStop has been called.
//
// The connection state (connection_report.h) follows the login: 等待扫码 once a code is shown,
// 已扫码, 已登录; 连接失败 with the reason while the service cannot be reached or answers what
// cannot be read, retried with growing waits (robot/backoff.h), never in a tight loop. A code the
// service no longer accepts is replaced by a fresh one. A refused login (the service's code and
// message) shows a fresh code at once and then the notice "登入失败：" + the reason.
//
// Threads: LoginWorker runs on a worker thread and reaches the window only through the context's
// WindowPort; StartLoginWorker and RestartLogin may be called from any thread (the window thread
// included) and return at once. The client serialises its own operations.
#ifndef QUNBOT_ROBOT_LOGIN_WORKER_H_
#define QUNBOT_ROBOT_LOGIN_WORKER_H_

#include <cstdint>
#include <string>

#include "robot/worker.h"

namespace qunbot {

struct RobotContext;

// The QR picture box of the main window.
extern const char* const kQrPictureControl;

// Makes every earlier login stale; returns the new login's number.
std::uint64_t BeginLogin();
bool IsCurrentLogin(std::uint64_t login);

// Polls the login numbered `login` until it completes (then reports it and starts the
// ContactsWorker) or becomes stale.
void LoginWorker(RobotContext& context, std::uint64_t login);

// A new login for the code already shown: BeginLogin, then a LoginWorker.
WorkerHandle StartLoginWorker(RobotContext& context);

// The QR picture click, the start and a refused session: on a worker, stops the message loop,
// fetches a new code (retrying with growing waits until one comes), shows it and polls it (the
// window keeps serving events meanwhile). Returns the worker's handle.
WorkerHandle RestartLogin(RobotContext& context);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_LOGIN_WORKER_H_
