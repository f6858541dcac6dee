// Pieces that several web client operations share: ids, the BaseRequest object, the reply test,
// the browser header block and number conversions.
//
// Internal to qb_webwx. Pure functions except the ids (clock and the shared random generator);
// any thread; no locks; nothing throws.
#ifndef QUNBOT_WEBWX_PROTOCOL_PARTS_H_
#define QUNBOT_WEBWX_PROTOCOL_PARTS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "webwx/service_config.h"
#include "webwx/service_problem.h"
#include "webwx/webwx_client.h"

namespace qunbot {

class HttpConnections;
class HttpSession;
class JsonDoc;
class JsonNode;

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
// Makes the session verify servers against the service's CA file and draw on the client's cache
// of connections.
void UseService(HttpSession& http, const ServiceConfig& service,
                const std::shared_ptr<HttpConnections>& connections);
// The text with every four-per-em space (U+2005, which the service writes after a mention) made
// "?", as the rules read mentions ("@name?..."). Steps over characters, never into one.
std::string MentionSpacesAsQuestionMarks(std::string text);
// Fills `*problem` (when not null) with the given facts.
void Report(ServiceProblem* problem, ServiceProblem::Kind kind, const std::string& host, int code = 0,
            const std::string& detail = "");
// True when the exchange got no reply; then `*problem` says which host and why.
bool NoReply(const HttpSession& http, const std::string& host, ServiceProblem* problem);
// The reply's BaseResponse.Ret read as a problem: 1101/1102 refuse the session, other non-zero
// values refuse the call, an unreadable reply is malformed. False when the reply is a plain Ret 0.
bool RetProblem(bool parsed, const JsonDoc& reply, const std::string& host, ServiceProblem* problem);

}  // namespace qunbot

#endif  // QUNBOT_WEBWX_PROTOCOL_PARTS_H_
