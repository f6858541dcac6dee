/*
 * Fills the group list after a login: runs the init call, stores the own names, loads the contacts
 * and keeps the groups among them, then reattaches the served lists and sets the timers.
 */
#include "robot/session/contacts_worker.h"

#include <string>

#include "net/text_helpers.h"
#include "robot/session/reattach_served.h"
#include "robot/robot_context.h"
#include "webwx/webwx_client.h"

namespace qunbot {

bool IsListedGroup(const Contact& contact) {
  return contact.VerifyFlag == "0" && CountOccurrences(contact.UserName, "@") == 2;
}

bool FillContacts(RobotContext& context, std::stop_token stop, ChatService& service) {
  if (stop.stop_requested()) return false;
  std::string nickName, signature, userName;
  context.client->InitSession(nickName, signature, userName);
  context.model.SetOwnNames(nickName, userName);

  std::vector<Contact> contacts;
  context.client->LoadContacts(contacts);
  // Detaching before ReplaceGroups lets ReattachServedLists tick the kept groups in the new rows.
  context.served.DetachAll();  // the old rows go; what they served stays kept
  std::vector<GroupRow> rows;
  for (const Contact& contact : contacts) {
    if (!IsListedGroup(contact)) continue;
    // Numbers count only the kept groups: the third group found is numbered "3" however many
    // contacts came before it.
    rows.push_back({.number = std::to_string(rows.size() + 1), .name = contact.NickName, .userName = contact.UserName});
  }
  context.model.ReplaceGroups(std::move(rows));

  context.model.Balloon("获取微信群完毕", NowText() + "获取微信群列表完毕", 1);
  context.model.Log("获取微信群完毕\r\n");
  ReattachServedLists(context, service);
  context.model.SetTimerInterval(RobotTimer::kRefresh, 60000);
  context.model.SetTimerInterval(RobotTimer::kSyncCheck, 6000);
  return !stop.stop_requested();
}

}  // namespace qunbot
