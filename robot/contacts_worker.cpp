/*
 * Runs once after a login to refill the group list and hand over to the message loop. InitSession
 * gives the own nick name and user name, which go into the context before anything reads them.
 * LoadContacts gives every contact, but only those IsListedGroup accepts get a row. The served
 * lists are detached before the rows are deleted. Once the rows are present, ReattachServedLists
 * can tick the kept groups, the two timers get their intervals, and the message loop starts.
 */
#include "robot/contacts_worker.h"

#include <string>

#include "net/text_helpers.h"
#include "robot/log_line.h"
#include "robot/message_loop.h"
#include "robot/reattach_served.h"
#include "robot/robot_context.h"
#include "robot/window_port.h"
#include "robot/webwx_chat_service.h"
#include "robot/worker.h"
#include "webwx/webwx_client.h"

namespace qunbot {

const char* const kGroupListControl = "超级列表框_微信群";

// For example, a UserName with exactly two "@" passes, while one with a single "@" fails; any
// VerifyFlag other than the exact text "0" also fails.
bool IsListedGroup(const Contact& contact) {
  return contact.VerifyFlag == "0" && CountOccurrences(contact.UserName, "@") == 2;
}

void ContactsWorker(RobotContext& context) {
  if (WorkersStopRequested()) return;
  WindowPort& window = *context.window;
  std::string nickName, signature, userName;
  context.client->InitSession(nickName, signature, userName);
  context.ownNickName.Set(nickName);
  context.ownUserName.Set(userName);

  std::vector<Contact> contacts;
  context.client->LoadContacts(contacts);
  context.served.DetachAll();  // the old rows go; what they served stays kept
  window.DeleteAllRows(kGroupListControl);
  int number = 0;
  for (const Contact& contact : contacts) {
    if (!IsListedGroup(contact)) continue;
    // `number` counts only the listed groups, so the rows are numbered 1, 2, 3… with no gaps where
    // other contacts were skipped. The same text is the row's key and its column 0.
    const std::string text = std::to_string(++number);
    const int row = window.AppendRow(kGroupListControl, text);
    window.SetCellText(kGroupListControl, row, 0, text);
    window.SetCellText(kGroupListControl, row, 1, contact.NickName);
    window.SetCellText(kGroupListControl, row, 2, contact.UserName);
  }

  window.ShowBalloon("获取微信群完毕", NowText() + "获取微信群列表完毕", 1);
  window.AppendLog(LogLine("获取微信群完毕\r\n"));
  WebWxChatService service(*context.client);
  // This must come after the rows are filled, because it ticks kept groups among these rows.
  ReattachServedLists(context, service);
  window.SetTimerInterval("时钟3", 60000);
  window.SetTimerInterval("时钟1", 6000);
  // A stop requested while the list was being filled keeps the loop from starting.
  if (!WorkersStopRequested()) StartMessageLoop(context);
}

}  // namespace qunbot
