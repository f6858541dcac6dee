// ChatService: the calls into the chat service that the robot's rules make, as one narrow seam.
//
// The production implementation forwards to the session's WebWxClient (webwx_chat_service.h);
// tests may put a scripted service in its place. Results follow the client's conventions: 1 on
// success and 0 otherwise for the sending and removing calls, empty texts and lists on failure.
//
// Threads: an implementation serializes its own calls (the client does); callers hold no lock.
// Texts are local text (net/local_text_codec.h); pictures are raw bytes.
#ifndef QUNBOT_ROBOT_SESSION_CHAT_SERVICE_H_
#define QUNBOT_ROBOT_SESSION_CHAT_SERVICE_H_

#include <string>
#include <vector>

#include "webwx/service_problem.h"

namespace qunbot {

// One received message, as the rules use it.
struct IncomingMessage {
  std::string FromUserName;  // the group; for a friend request the requester
  std::string MsgType;       // decimal text: "1", "3", "37", "49", "10000", …
  std::string Content;       // a group message starts with the sender's user name and ":<br/>"
  std::string RecommendTicket = {};    // friend request only
  std::string RecommendNickName = {};  // friend request only
  std::string MsgId = {};         // the service's ids of the message ("" when it gave none); a
  std::string NewMsgId = {};      // message delivered again carries the same ones
  std::string RecommendContent = {};  // friend request only: the request's own words
};

// One member of a group.
struct MemberInfo {
  std::string UserName;
  std::string NickName;
  std::string DisplayName;  // the name in this group, or NickName when none is set
};

// One sync's result.
struct SyncBatch {
  std::vector<IncomingMessage> messages;  // the new messages in the order received
  ServiceProblem problem;                 // why there are none, when the call failed (else kNone)
};

class ChatService {
 public:
  virtual ~ChatService() = default;

  // The new messages; none when there are none or the call failed (the problem says which).
  virtual SyncBatch Sync() = 0;
  virtual int SendText(const std::string& text, const std::string& receiver) = 0;
  virtual int SendImage(const std::string& receiver, const std::string& pictureBytes) = 0;
  // The group's members in the order received; empty on failure.
  virtual std::vector<MemberInfo> GetGroupMembers(const std::string& group) = 0;
  // The group's whole member data as one text; empty on failure (an answer the service marks as
  // failed included).
  virtual std::string GetMemberNames(const std::string& group) = 0;
  virtual int AcceptFriend(const std::string& user, const std::string& ticket) = 0;
  virtual int RemoveGroupMember(const std::string& group, const std::string& member) = 0;
  // Runs the init call again; returns the account's own user name, empty on failure.
  virtual std::string InitSessionUserName() = 0;
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_CHAT_SERVICE_H_
