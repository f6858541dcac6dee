// The records that the web client's operations fill: contacts, sync messages, groups and members.
//
// Plain values owned by the caller; no locks, no failure modes. Texts are local text (GB18030) as
// converted from the service's UTF-8, every character kept, unless a field says otherwise.
#ifndef QUNBOT_WEBWX_WEBWX_RECORDS_H_
#define QUNBOT_WEBWX_WEBWX_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qunbot {

// One entry of the contact list (LoadContacts).
struct Contact {
  std::string NickName;    // emoji markup flattened
  std::string UserName;    // a group's user name holds two "@"
  std::string Sex;
  std::string VerifyFlag;
  std::string Region;      // Province immediately followed by City
  std::string Signature;
  std::string RemarkName;  // the flattened NickName when the service gives none
  int32_t AttrStatus = 0;
};

// The friend-request part of a sync message; filled only for MsgType "37".
struct SyncRecommendInfo {
  std::string Ticket;
  std::string NickName;
  std::string Content;  // the request's own words
};

// One entry of a sync reply's AddMsgList (Sync).
struct SyncMessage {
  std::string FromUserName;  // for MsgType "37": the requester's user name
  std::string ToUserName;
  std::string MsgType;       // decimal text
  std::string Content;       // the space after a mention (U+2005) reads "?": "@name?text"
  SyncRecommendInfo RecommendInfo;
  std::string MsgId = {};     // the service's id of the message; "" when the entry has none
  std::string NewMsgId = {};  // its 64-bit id in decimal, where the entry has one
};

// One member of a group (GetGroupMembers).
struct GroupMember {
  std::string UserName;
  std::string NickName;     // as the service writes it, markup included
  std::string DisplayName;  // the NickName when the service gives none
  int32_t AttrStatus = 0;   // low 32 bits of the service's number
  std::string Signature;
  std::string Sex;
};

// A group with its members (GetGroupMembers).
struct GroupInfo {
  std::vector<GroupMember> Members;
  std::string UserName;
  std::string NickName;
};

}  // namespace qunbot

#endif  // QUNBOT_WEBWX_WEBWX_RECORDS_H_
