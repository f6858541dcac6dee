#include "webwx/webwx_client.h"
namespace qunbot {
void WebWxClient::InitSession(std::string& nick_name, std::string& signature, std::string& user_name) {}
void WebWxClient::LoadContacts(std::vector<Contact>& contacts) { contacts.clear(); }
}  // namespace qunbot
