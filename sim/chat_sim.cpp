#include "sim/chat_sim.h"

namespace qunbot::sim {

class ChatSim::Impl {};

ChatSim::ChatSim(Options) : impl_(std::make_unique<Impl>()) {}
ChatSim::~ChatSim() = default;
bool ChatSim::Start() { return false; }
void ChatSim::Stop() {}
int ChatSim::Port() const { return 0; }
std::filesystem::path ChatSim::CaFile() const { return {}; }
std::string ChatSim::HostWithPort(const std::string& host) const { return host; }
bool ChatSim::WriteServiceFile(const std::filesystem::path&) const { return false; }
DefaultScenario ChatSim::SeedDefaultScenario() { return {}; }
void ChatSim::SetAccount(const std::string&, const std::string&) {}
std::string ChatSim::AddFriend(const ContactSeed&) { return {}; }
std::string ChatSim::AddGroup(const ContactSeed&) { return {}; }
bool ChatSim::AddMember(const std::string&, const Member&) { return false; }
bool ChatSim::RemoveMember(const std::string&, const std::string&) { return false; }
std::vector<Member> ChatSim::Members(const std::string&) const { return {}; }
void ChatSim::ScanQrCode() {}
void ChatSim::ConfirmLogin() {}
void ChatSim::RefuseLogin(int) {}
LoginPhase ChatSim::Phase() const { return LoginPhase::kWaiting; }
std::string ChatSim::AvatarBytes() const { return {}; }
void ChatSim::InjectText(const std::string&, const std::string&, const std::string&, const std::vector<std::string>&) {}
void ChatSim::InjectImage(const std::string&, const std::string&, bool) {}
void ChatSim::InjectLink(const std::string&, const std::string&, const std::string&, const std::string&) {}
void ChatSim::InjectJoinNotice(const std::string&, const std::string&) {}
void ChatSim::InjectFriendRequest(const std::string&, const std::string&, const std::string&, const std::string&) {}
std::size_t ChatSim::PendingMessages() const { return 0; }
std::vector<RecordedRequest> ChatSim::Requests() const { return {}; }
void ChatSim::ClearRecords() {}
std::vector<SentText> ChatSim::SentTexts() const { return {}; }
std::vector<SentImage> ChatSim::SentImages() const { return {}; }
std::vector<RemovedMember> ChatSim::RemovedMembers() const { return {}; }
std::vector<AcceptedFriend> ChatSim::AcceptedFriends() const { return {}; }
std::vector<FriendRequestSent> ChatSim::FriendRequestsSent() const { return {}; }
void ChatSim::AddFault(const Fault&) {}
void ChatSim::ClearFaults() {}
void ChatSim::ExpireSession() {}

}  // namespace qunbot::sim
