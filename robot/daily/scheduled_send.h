// Sending one clock-time schedule (schedule/clock_schedule.h): to each of its groups that is in
// the group list and ticked (every ticked group when it names none), its picture (when it names
// one) and then, 100 ms later, its text with `{群名}` filled in, each send logged and shown as the
// timed broadcast's are. A group it names that is not in the list or not ticked gets nothing, and
// the log says so.
//
// Threads: a worker with the message loop stopped (the Robot runs it with the timed broadcast's
// worker). Failures of the service are reported and not retried.
#ifndef QUNBOT_ROBOT_DAILY_SCHEDULED_SEND_H_
#define QUNBOT_ROBOT_DAILY_SCHEDULED_SEND_H_

#include "schedule/clock_schedule.h"

namespace qunbot {

struct RobotContext;
class ChatService;

void SendSchedule(RobotContext& context, ChatService& service, const ClockSchedule& schedule);
// "定时发送 HH:MM（日期）" for the log.
std::string ScheduleLabel(const ClockSchedule& schedule);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_DAILY_SCHEDULED_SEND_H_
