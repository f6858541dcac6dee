// The ContactsWorker: after a login, initialises the session, fills the group list
// `超级列表框_微信群` with the account's groups (rows unticked), reports "获取微信群完毕", ticks the
// kept groups and rebuilds the admin list from the kept admins (reattach_served.h), gives `时钟3`
// and `时钟1` their running intervals and starts the message loop.
//
// Threads: runs on a worker thread; reaches the window only through the context's WindowPort.
// Failures of the service are not detected: the own names and the list then stay empty, and the
// reports, intervals and message loop still follow. Ends early only when RequestWorkersStop has
// been called.
#ifndef QUNBOT_ROBOT_CONTACTS_WORKER_H_
#define QUNBOT_ROBOT_CONTACTS_WORKER_H_

#include <vector>

#include "webwx/webwx_records.h"

namespace qunbot {

struct RobotContext;

// The group list's name (local text).
extern const char* const kGroupListControl;

// True for a contact that is a group: VerifyFlag exactly "0" and exactly two "@" in UserName.
bool IsListedGroup(const Contact& contact);

void ContactsWorker(RobotContext& context);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_CONTACTS_WORKER_H_
