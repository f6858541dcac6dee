#include "storage/invitation_store.h"

namespace qunbot {
namespace jet {
class Database {};
}  // namespace jet

InvitationStore::InvitationStore(StoreReporter reporter) : reporter_(std::move(reporter)) {}
InvitationStore::~InvitationStore() = default;

void InvitationStore::OpenInvitationStore(const std::filesystem::path&) {}
void InvitationStore::CloseInvitationStore() {}
bool InvitationStore::IsOpen() const { return false; }
int InvitationStore::CountRows(const std::string&) { return 0; }
std::vector<std::string> InvitationStore::ReadRow(const std::string&, int) { return {}; }
void InvitationStore::ForEachInvitation(const InvitationVisitor&) {}
void InvitationStore::ForEachInvitation(int, const InvitationVisitor&) {}
void InvitationStore::ForEachReply(const ReplyVisitor&) {}
void InvitationStore::InsertInvitation(const std::string&, const std::string&, const std::string&,
                                       const std::string&) {}
void InvitationStore::DeleteInvitationsOf(const std::string&, const std::string&) {}
void InvitationStore::WalkLocked(const std::string&, int, size_t,
                                 const std::function<bool(const std::vector<std::string>&)>&) {}

}  // namespace qunbot
