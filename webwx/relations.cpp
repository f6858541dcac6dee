#include "webwx/webwx_client.h"
namespace qunbot {
int WebWxClient::AcceptFriend(const std::string& user, const std::string& ticket) { return 0; }
std::string WebWxClient::AddFriend(const std::string& user, const std::string& text) { return "假"; }
int WebWxClient::RemoveGroupMember(const std::string& group, const std::string& member) { return 0; }
}  // namespace qunbot
