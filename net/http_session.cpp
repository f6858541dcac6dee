#include "net/http_session.h"

namespace qunbot {

HttpSession::HttpSession() {}
HttpSession::~HttpSession() {}
bool HttpSession::IsCreated() const { return false; }
std::string HttpSession::ResponseTextUtf8() const { return {}; }
std::string HttpSession::ResponseText() const { return {}; }
std::string HttpSession::ResponseBody() const { return {}; }
int HttpSession::StatusCode() const { return 0; }
void HttpSession::SetProxy(std::string_view) {}
void HttpSession::Open(std::string_view url) { Open("GET", url); }
void HttpSession::Open(std::string_view, std::string_view) {}
void HttpSession::SetHeadersWithDefaults(std::string_view) {}
void HttpSession::SetHeaders(std::string_view) {}
void HttpSession::SetCookie(std::string_view) {}
void HttpSession::SetRequestHeader(std::string_view, std::string_view) {}
std::string HttpSession::GetResponseHeader(std::string_view) const { return {}; }
std::string HttpSession::GetAllResponseHeaders() const { return {}; }
void HttpSession::Send(std::string_view) {}
void HttpSession::SendBytes(std::string_view) {}
void HttpSession::SendBytes() {}
void HttpSession::SetTimeouts(int, int, int, int) {}
void HttpSession::SetClientCertificate(std::string_view) {}
void HttpSession::SetCaFile(std::string_view) {}
std::string HttpSession::GetCookies() const { return {}; }
std::string HttpSession::ExtractBetween(std::string_view, std::string_view, std::string_view, int,
                                        int, bool, bool, int*, int*) {
  return {};
}
void HttpSession::Perform(const std::string*) {}
void HttpSession::ClearReply() {}

}  // namespace qunbot
