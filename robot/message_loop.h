// The message-loop worker: fetches new messages and hands each to the robot's rules.
//
// At most one loop runs at a time (the process-wide thread slot). The loop calls Sync, handles the
// messages of the batch one by one with a uniform 100-500 ms wait after each (none after a message
// skipped as handled before), then waits 500-1000 ms and syncs again. A stop request is read
// before each Sync and before each message and cuts a wait short; it never interrupts a Sync or
// the handling of a message. Messages of a batch that a stop left unhandled are kept in the slot
// and handled first by the next loop, so a stop and a restart lose no message and handle none
// twice.
//
// A sync that fails is reported as the connection state 连接失败 with its reason, and the next one
// waits longer each time (robot/backoff.h) instead of every second. When the service refuses the
// session (Ret 1101 / 1102) the loop says "登录已失效" (log, warning balloon, alert sound, state
// 登录失效), ends, and a new login starts with a fresh QR code (RestartLogin).
//
// Threads: Start is for worker threads (it may wait for an old worker's end). Stop may be called
// from any thread, the window thread included: while it waits for the worker it keeps the window's
// events flowing (WindowPort::PumpingWait), so the worker's window calls are served meanwhile.
// The slot's fields are guarded by one mutex that is never held while the window, the store or
// the service is called. The worker is one of the program's workers (robot/worker.h): it also
// ends at a message boundary once RequestWorkersStop was called.
#ifndef QUNBOT_ROBOT_MESSAGE_LOOP_H_
#define QUNBOT_ROBOT_MESSAGE_LOOP_H_

namespace qunbot {

struct RobotContext;
class ChatService;

// Starts the loop's worker over the context's client unless one is running (and not asked to
// stop); waits first for a worker that was asked to stop. Returns once the new worker runs.
// Does nothing once the program's workers were asked to stop.
void StartMessageLoop(RobotContext& context);
// The same over another service (tests, the demo); `service` must outlive the worker.
void StartMessageLoop(RobotContext& context, ChatService& service);
// Asks the running loop to stop at the next message boundary and waits until it has ended.
void StopMessageLoop(RobotContext& context);
// As StopMessageLoop; true when a worker was running and had not been asked to stop before.
bool StopMessageLoopReporting(RobotContext& context);
// True while a loop worker runs and has not been asked to stop.
bool IsMessageLoopRunning();

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_MESSAGE_LOOP_H_
