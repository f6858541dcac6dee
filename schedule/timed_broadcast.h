// The timed broadcast: a picture and a text to every ticked group, with the message loop stopped.
//
// RunTimedBroadcast stops the message loop (waiting for its end at a message boundary), sends to
// each ticked row of the group list the picture `图片/<编辑框_定时图片>.JPG` (none, with a log line
// saying why and the failure report, when the name is empty or the file missing or empty), waits
// 100 ms, sends the text of `编辑框_定时文字`, and starts the loop again if it had been running.
// Each send is logged and shown.
//
// Threads: RunTimedBroadcast runs on a worker (never the window thread: it waits for the loop).
// StartTimedBroadcast may be called from any thread and returns at once; while a broadcast runs,
// a second start is skipped (returns false), so no two broadcasts run at once. Failures of the
// service are reported and not retried.
#ifndef QUNBOT_SCHEDULE_TIMED_BROADCAST_H_
#define QUNBOT_SCHEDULE_TIMED_BROADCAST_H_

namespace qunbot {

struct RobotContext;
class ChatService;

// Sends over the context's client and restarts the loop over it.
void RunTimedBroadcast(RobotContext& context);
// Sends over `service` and restarts the loop over it (tests); `service` outlives the loop.
void RunTimedBroadcast(RobotContext& context, ChatService& service);

// Starts RunTimedBroadcast on a worker unless one is running; true when started.
bool StartTimedBroadcast(RobotContext& context);
bool StartTimedBroadcast(RobotContext& context, ChatService& service);
// True while a broadcast started by StartTimedBroadcast runs.
bool TimedBroadcastRunning();

}  // namespace qunbot

#endif  // QUNBOT_SCHEDULE_TIMED_BROADCAST_H_
