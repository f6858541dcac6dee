/*
 * Adapts the session's WebWxClient to the robot's ChatService. Sync and GetGroupMembers move the
 * client's records into the service's own types. The other calls forward their arguments and pass
 * the client's result back unchanged, except GetMemberNames, which filters the reply, and
 * InitSessionUserName, which keeps only the user name.
 */
#include "robot/session/webwx_chat_service.h"

#include "webwx/protocol_parts.h"
#include "webwx/webwx_client.h"

namespace qunbot {

SyncBatch WebWxChatService::Sync() {
  std::vector<SyncMessage> received;
  SyncBatch batch;
  // The client fills both `received` and the problem. Whatever it left in `received` is converted
  // even when a problem is set.
  client_.Sync(received, &batch.problem);
  batch.messages.reserve(received.size());
  for (SyncMessage& m : received) {
    // Aggregate initialisation, so this order must follow IncomingMessage's field order. The
    // fields are moved out, because `received` is local.
    batch.messages.push_back({std::move(m.FromUserName), std::move(m.MsgType), std::move(m.Content),
                              std::move(m.RecommendInfo.Ticket), std::move(m.RecommendInfo.NickName),
                              std::move(m.MsgId), std::move(m.NewMsgId),
                              std::move(m.RecommendInfo.Content)});
  }
  return batch;
}

int WebWxChatService::SendText(const std::string& text, const std::string& receiver) {
  return client_.SendText(text, receiver);
}

int WebWxChatService::SendImage(const std::string& receiver, const std::string& pictureBytes) {
  return client_.SendImage(receiver, pictureBytes);
}

std::vector<MemberInfo> WebWxChatService::GetGroupMembers(const std::string& group) {
  GroupInfo info;
  // The call's result is not read. The members come from `info` alone, so an empty list is what a
  // failed call looks like.
  client_.GetGroupMembers(group, info);
  std::vector<MemberInfo> members;
  members.reserve(info.Members.size());
  for (GroupMember& m : info.Members) {
    members.push_back({std::move(m.UserName), std::move(m.NickName), std::move(m.DisplayName)});
  }
  return members;
}

std::string WebWxChatService::GetMemberNames(const std::string& group) {
  // An answer the service marks as failed holds no member data (its text would pass for some).
  std::string names = client_.GetMemberNames(group);
  // A reply that fails the test becomes an empty string, which callers cannot tell apart from a
  // group with no names.
  return PassesReplyTest(names) ? names : std::string();
}

int WebWxChatService::AcceptFriend(const std::string& user, const std::string& ticket) {
  return client_.AcceptFriend(user, ticket);
}

int WebWxChatService::RemoveGroupMember(const std::string& group, const std::string& member) {
  return client_.RemoveGroupMember(group, member);
}

std::string WebWxChatService::InitSessionUserName() {
  std::string nick;
  std::string signature;
  std::string userName;
  // The nick and signature are filled by the call but discarded.
  client_.InitSession(nick, signature, userName);
  return userName;
}

}  // namespace qunbot
