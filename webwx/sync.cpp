#include "webwx/webwx_client.h"
namespace qunbot {
void WebWxClient::SyncCheck() {}
int WebWxClient::Sync(std::vector<SyncMessage>& messages) { messages.clear(); return 1; }
}  // namespace qunbot
