// The readers of the largest replies: from a reply body as it arrived (UTF-8) to the records.
//
// Internal to qb_webwx (the operations call them after their exchange; benchmarks call them on a
// kept body). Each list entry is reached once. Pure functions; any thread; nothing throws: a body
// that is not JSON gives no records.
#ifndef QUNBOT_WEBWX_REPLY_READERS_H_
#define QUNBOT_WEBWX_REPLY_READERS_H_

#include <string>
#include <vector>

#include "webwx/webwx_records.h"

namespace qunbot {

// The contact list reply (webwxgetcontact): one record per MemberList entry, in reply order.
std::vector<Contact> ReadContacts(const std::string& body);
// The batch contact reply of one group: its user name, nickname and members, from each entry of
// ContactList in turn; `info` is left as passed when the list is empty or missing.
void ReadGroupInfo(const std::string& body, GroupInfo& info);

}  // namespace qunbot

#endif  // QUNBOT_WEBWX_REPLY_READERS_H_
