#include "webwx/webwx_client.h"
namespace qunbot {
void WebWxClient::GetGroupMembers(const std::string& group, GroupInfo& info) {}
std::string WebWxClient::GetMemberNames(const std::string& group) { return ""; }
}  // namespace qunbot
