#include "webwx/webwx_client.h"
namespace qunbot {
std::string WebWxClient::GetLoginQrCode() { std::lock_guard<std::mutex> lock(mutex_); return ""; }
int WebWxClient::WaitForScan(std::string& picture) { std::lock_guard<std::mutex> lock(mutex_); return 0; }
bool WebWxClient::CompleteLogin() { std::lock_guard<std::mutex> lock(mutex_); return false; }
}  // namespace qunbot
