/*
 * Sends one schedule using a single snapshot of the robot's state, through a RuleEnv that logs,
 * shows balloons, sends pictures and pauses. The first pass only reports the named groups that
 * have no ticked row. The second pass walks the ticked rows and sends each chosen group its
 * picture, then its text.
 */
#include "robot/daily/scheduled_send.h"

#include <algorithm>

#include "net/display_text.h"
#include "robot/robot_context.h"
#include "robot/rules/name_placeholders.h"
#include "robot/rules/rule_env.h"

namespace qunbot {

std::string ScheduleLabel(const ClockSchedule& schedule) {
  return "定时发送 " + schedule.time + "（" + schedule.days + "）";
}

void SendSchedule(RobotContext& context, ChatService& service, const ClockSchedule& schedule) {
  const RobotState state = context.model.Snapshot();
  const RuleEnv env{context, service, state};
  const std::string label = ScheduleLabel(schedule);
  const auto named = [&](const GroupRow& row) {
    return std::find(schedule.groups.begin(), schedule.groups.end(), row.name) != schedule.groups.end();
  };
  for (const std::string& name : schedule.groups) {
    // A group counts as served only when a ticked row has exactly this name. A name found only on
    // unticked rows is still reported.
    const bool served = std::any_of(state.groups.begin(), state.groups.end(),
                                    [&](const GroupRow& row) { return row.ticked && row.name == name; });
    if (!served) env.Log(label + "：群【" + DisplayLine(name) + "】不在服务中的群里，未发送\r\n");
  }
  for (const GroupRow& row : state.groups) {
    // An empty group list means every ticked row. Matching is by name, so two ticked rows with the
    // same name both receive the schedule.
    if (!row.ticked || (!schedule.groups.empty() && !named(row))) continue;
    if (!schedule.picture.empty()) {
      if (env.SendPicture(row.userName, schedule.picture)) {
        env.Balloon("定时发送", "发送图片成功", 1);
        env.Log(label + "【" + row.name + "】发送图片成功\r\n");
      } else {
        env.Balloon("定时发送", "发送图片失败", 2);
        env.Log(label + "【" + row.name + "】发送图片失败\r\n");
      }
      // The pause follows only a picture; with no picture the text goes at once.
      env.Pause(100);
    }
    const std::string text = FillNames(schedule.text, {{}, row.name, ""});
    // Only a result of 1 counts as sent; any other value is logged as a failure.
    if (service.SendText(text, row.userName) == 1) {
      env.Log(label + "【" + row.name + "】发送文字成功\r\n");
      env.Balloon("定时发送", "发送文字成功", 1);
    } else {
      env.Log(label + "【" + row.name + "】发送文字失败\r\n");
      env.Balloon("定时发送", "发送文字失败", 2);
    }
  }
}

}  // namespace qunbot
