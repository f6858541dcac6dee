// The moderation's part of the web console's API (docs/console.md): a group's own settings, the
// blacklist and the removal record.
//
//   GET /api/state       + "groupSettings": [{"group", "values": [setting…]}] (each group's own
//                          values), "blacklist": [{"id", "ticked", "number", "group", "member",
//                          "nick", "reason", "time"}], "newestRemoval" (the newest removal row's
//                          id, 0 for none: a page fetches /api/removals when it changes)
//   GET /api/removals    ?limit=N (1 … 5000, default 200): {"removals": [{"time", "group",
//                          "member", "rule", "message"}]}, newest first, from `移除记录`
//   POST /api/setting    with "group" (the group's name as shown, or as stored): that group's own
//                          value; "clear": true drops it (the common value counts again)
//   POST /api/blacklist  {"remove": [id…]}: takes those rows off the blacklist
//
// Texts shown leave through DisplayUtf8; a group named in a request is found by either form of its
// name. Threads: any (the robot's calls never wait; the removals are read under the store's lock).
#ifndef QUNBOT_CONSOLE_MODERATION_API_H_
#define QUNBOT_CONSOLE_MODERATION_API_H_

#include <string>

#include "console/api_json.h"
#include "robot/state/robot_state.h"

namespace qunbot {

class Robot;

// Adds the moderation's members to the state answer.
void AddModerationState(const RobotState& state, Json& json);
// POST /api/setting with "group"; `setting` is the body's control's.
ApiReply ChangeGroupSetting(Robot& robot, Setting setting, const Json& body);
// POST /api/blacklist.
ApiReply ChangeBlacklist(Robot& robot, const Json& body);
// GET /api/removals.
ApiReply RemovalsReply(Robot& robot, const std::string& limit);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_MODERATION_API_H_
