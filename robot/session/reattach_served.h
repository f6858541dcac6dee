// Re-attaching what the operator serves after the group list has been filled: the kept groups are
// ticked again and the admin list is rebuilt from the kept admins, each found by its group's name
// and its name in that group (the user names of this login are looked up). Group names match as
// the window shows them (net/display_text.h), so a group's emoji matches in the contact list's
// flattened form and in the member reply's markup alike. Every kept entry that
// cannot be attached gets a log line:
//   - a group that is not in the group list, an admin who is no longer among its group's members:
//     gone, no longer kept;
//   - a name that fits more than one row (two groups of one name, unless as many were ticked; two
//     members of one name): not guessed, kept (served_lists.h) for the operator to settle;
//   - an empty group list or a group whose members could not be fetched (the service failed):
//     kept for the next login.
//
// Threads: the login worker, before the message loop starts; the lists in the model, the members
// through the service (one request per group that has kept admins). No failure modes: a
// failed member request leaves that group's admins unattached (and reported).
#ifndef QUNBOT_ROBOT_SESSION_REATTACH_SERVED_H_
#define QUNBOT_ROBOT_SESSION_REATTACH_SERVED_H_

namespace qunbot {

struct RobotContext;
class ChatService;

void ReattachServedLists(RobotContext& context, ChatService& service);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_REATTACH_SERVED_H_
