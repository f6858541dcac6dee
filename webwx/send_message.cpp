#include "webwx/webwx_client.h"
namespace qunbot {
int WebWxClient::SendText(const std::string& text, const std::string& to) { return 0; }
int WebWxClient::SendImage(const std::string& to, const std::string& picture) { return 0; }
}  // namespace qunbot
