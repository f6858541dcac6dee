// WebWxChatService: the robot's ChatService over the session's WebWxClient.
//
// Forwards every call to the client and converts its records. Threads: as the client (each call
// holds the client's lock for its duration). Failures: the client's neutral values.
#ifndef QUNBOT_ROBOT_SESSION_WEBWX_CHAT_SERVICE_H_
#define QUNBOT_ROBOT_SESSION_WEBWX_CHAT_SERVICE_H_

#include "robot/session/chat_service.h"

namespace qunbot {

class WebWxClient;

class WebWxChatService : public ChatService {
 public:
  explicit WebWxChatService(WebWxClient& client) : client_(client) {}

  SyncBatch Sync() override;
  int SendText(const std::string& text, const std::string& receiver) override;
  int SendImage(const std::string& receiver, const std::string& pictureBytes) override;
  std::vector<MemberInfo> GetGroupMembers(const std::string& group) override;
  std::string GetMemberNames(const std::string& group) override;
  int AcceptFriend(const std::string& user, const std::string& ticket) override;
  int RemoveGroupMember(const std::string& group, const std::string& member) override;
  std::string InitSessionUserName() override;

 private:
  WebWxClient& client_;
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_WEBWX_CHAT_SERVICE_H_
