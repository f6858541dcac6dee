/*
 * Shared helpers of the web client's requests: random ids, number conversions, the BaseRequest and
 * array JSON texts, the header block, session setup, mention rewriting and reading failures into a
 * ServiceProblem. NoReply and RetProblem return true when the caller should stop. They fill the
 * problem through Report, which ignores a null pointer, so callers passing nullptr still get the
 * answer.
 */
#include "webwx/protocol_parts.h"

#include <cmath>
#include <cstdlib>

#include "net/http_session.h"
#include "net/json_doc.h"
#include "net/text_helpers.h"

namespace qunbot {

std::string DeviceId() { return "e" + RandomDigits(15); }

std::string MessageId() { return TimestampText() + RandomDigits(4); }

double NumberOf(const std::string& text) {
  if (text.empty()) return 0;
  // strtod skips leading white space and reads exponent forms too, so " 1e3" gives 1000.
  return std::strtod(text.c_str(), nullptr);
}

int32_t LowInt32(double value) {
  if (!std::isfinite(value)) return 0;
  // For example, -1.7 truncates to -1, which wraps to 4294967295 and reads as -1; 4294967297 gives
  // 1; NaN and infinities give 0.
  double whole = std::fmod(std::trunc(value), 4294967296.0);
  if (whole < 0) whole += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(whole));
}

std::string BaseRequestJson(const WebWxSession& session, const std::string& device_id) {
  JsonDoc base;
  // The account id goes out as a JSON number, e.g. "12345" becomes 12345.
  base.SetNumber("Uin", NumberOf(session.wxuin));
  base.SetText("Sid", session.wxsid);
  base.SetText("Skey", session.skey);
  base.SetText("DeviceID", device_id);
  return base.ToJson();
}

std::string JsonArray(const std::vector<std::string>& elements) {
  JsonDoc list;
  list.Reset(5);
  for (size_t i = 0; i < elements.size(); ++i) list.SetItem(static_cast<int>(i), elements[i], true);
  return list.ToJson();
}

bool PassesReplyTest(const std::string& reply) {
  // A textual test: only that exact layout matches, with a newline after the brace and one space
  // after the colon.
  return reply.find("{\n\"Ret\": 0") != std::string::npos;
}

std::string JsonPostHeaders(const std::string& host) {
  return "Host: " + host +
         "\r\nConnection: keep-alive"
         "\r\nAccept: application/json, text/plain, */*"
         "\r\nUser-Agent: " + std::string(kBrowserUserAgent) +
         "\r\nContent-Type: application/json;charset=UTF-8"
         "\r\nReferer: https://" + host + "/";
}

void UseService(HttpSession& http, const ServiceConfig& service,
                const std::shared_ptr<HttpConnections>& connections) {
  http.SetCaFile(service.CaFile);
  http.UseConnections(connections);
}

std::string MentionSpacesAsQuestionMarks(std::string text) {
  // Built once, on the first call; in the local encoding the space can take several bytes.
  static const std::string space = Utf8ToLocal(FromU8(u8"\u2005"));
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, space.size(), space) == 0) {
      text.replace(at, space.size(), "?");
      ++at;
    } else {
      // Steps a whole character, so a match is never looked for inside a multi-byte one.
      at += LocalCharLength(text, at);
    }
  }
  return text;
}

void Report(ServiceProblem* problem, ServiceProblem::Kind kind, const std::string& host, int code,
            const std::string& detail) {
  if (problem == nullptr) return;
  problem->kind = kind;
  problem->host = host;
  problem->code = code;
  problem->detail = detail;
}

bool NoReply(const HttpSession& http, const std::string& host, ServiceProblem* problem) {
  if (http.ErrorText().empty()) return false;
  Report(problem, ServiceProblem::Kind::kUnreachable, host, 0, http.ErrorText());
  return true;
}

bool RetProblem(bool parsed, const JsonDoc& reply, const std::string& host, ServiceProblem* problem) {
  // An unparsed reply, or one without BaseResponse.Ret, is reported as malformed with code 0.
  if (!parsed || !reply.Has("BaseResponse.Ret")) {
    Report(problem, ServiceProblem::Kind::kMalformed, host);
    return true;
  }
  const int ret = static_cast<int>(reply.GetNumber("BaseResponse.Ret"));
  if (ret == 0) return false;
  Report(problem, IsSessionRefusal(ret) ? ServiceProblem::Kind::kSessionRefused : ServiceProblem::Kind::kRefused,
         host, ret, reply.GetText("BaseResponse.ErrMsg"));
  return true;
}

}  // namespace qunbot
