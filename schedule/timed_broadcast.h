// The timed broadcast: a picture and a text to every ticked group.
//
// SendTimedBroadcast sends to each ticked row of the group list the picture
// `图片/<编辑框_定时图片>.JPG` (none, with a log line saying why and the failure report, when the name
// is empty or the file missing or empty), waits 100 ms, and sends the text of `编辑框_定时文字`.
// Each send is logged and shown. The Robot runs it on a worker of its own with the message loop
// stopped (at a message boundary) and starts the loop again afterwards if it had been running, so
// the loop and the broadcast never run at once, and no two broadcasts run at once.
//
// Threads: a worker (never a view's thread). Failures of the service are reported and not retried.
#ifndef QUNBOT_SCHEDULE_TIMED_BROADCAST_H_
#define QUNBOT_SCHEDULE_TIMED_BROADCAST_H_

namespace qunbot {

struct RobotContext;
class ChatService;

void SendTimedBroadcast(RobotContext& context, ChatService& service);

}  // namespace qunbot

#endif  // QUNBOT_SCHEDULE_TIMED_BROADCAST_H_
