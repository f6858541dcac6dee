// Pieces that several web client operations share: ids, the BaseRequest object, the reply test,
// the browser header block and number conversions.
//
// Internal to qb_webwx. Pure functions except the ids (clock and the shared random generator);
// any thread; no locks; nothing throws.
#ifndef QUNBOT_WEBWX_PROTOCOL_PARTS_H_
#define QUNBOT_WEBWX_PROTOCOL_PARTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "webwx/service_config.h"
#include "webwx/webwx_client.h"

namespace qunbot {

class HttpSession;

inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/51.0.2704.63 Safari/537.36";

// "e" followed by 15 random digits.
std::string DeviceId();
// The 13-digit millisecond time followed by 4 random digits.
std::string MessageId();
// The leading decimal number of the text (sign and fraction allowed); 0 when there is none.
double NumberOf(const std::string& text);
// The low 32 bits of the whole part of the number, as a signed integer.
int32_t LowInt32(double value);
// {"Uin":<wxuin as number>,"Sid":wxsid,"Skey":skey,"DeviceID":device_id}
std::string BaseRequestJson(const WebWxSession& session, const std::string& device_id);
// A JSON array text of the given element JSON texts.
std::string JsonArray(const std::vector<std::string>& elements);
// True when the reply text holds "{\n\"Ret\": 0".
bool PassesReplyTest(const std::string& reply);
// The fixed browser-like header block of the JSON posts, naming `host` in Host and Referer.
std::string JsonPostHeaders(const std::string& host);
// Makes the session verify servers against the service's CA file.
void UseServiceCa(HttpSession& http, const ServiceConfig& service);

}  // namespace qunbot

#endif  // QUNBOT_WEBWX_PROTOCOL_PARTS_H_
