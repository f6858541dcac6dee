// The contacts: after a login, initialises the session, fills the group list with the account's
// groups (rows unticked), reports "获取微信群完毕", ticks the kept groups and rebuilds the admin list
// from the kept admins (reattach_served.h), and gives `时钟3` and `时钟1` their running intervals.
// The login worker runs it and then starts the message loop.
//
// Threads: runs on the login worker. Failures of the service are not detected: the own names and
// the list then stay empty, and the reports and intervals still follow. Ends early only when `stop`
// is requested.
#ifndef QUNBOT_ROBOT_SESSION_CONTACTS_WORKER_H_
#define QUNBOT_ROBOT_SESSION_CONTACTS_WORKER_H_

#include <stop_token>
#include <vector>

#include "webwx/webwx_records.h"

namespace qunbot {

struct RobotContext;

// True for a contact that is a group: VerifyFlag exactly "0" and exactly two "@" in UserName.
bool IsListedGroup(const Contact& contact);

class ChatService;

// False when stopped before the list was filled.
bool FillContacts(RobotContext& context, std::stop_token stop, ChatService& service);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_CONTACTS_WORKER_H_
