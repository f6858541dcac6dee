#include "webwx/login_poll.h"

#include <cstdlib>

#include "net/text_helpers.h"

namespace qunbot {
namespace {

// The whole number between "code=" and the next ";", blanks trimmed; 0 when absent or not a number.
int PollCode(const std::string& reply) {
  std::string text = TextBetween(reply, "code=", ";");
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return 0;
  text = text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
  char* end = nullptr;
  long code = std::strtol(text.c_str(), &end, 10);
  return (*end == '\0') ? static_cast<int>(code) : 0;
}

}  // namespace

LoginPollOutcome ReadLoginPoll(const std::string& reply, const ServiceConfig& service) {
  LoginPollOutcome outcome;
  outcome.code = PollCode(reply);
  switch (outcome.code) {
    case 201:
      outcome.result = 1;
      outcome.picture = Base64Decode(TextBetween(reply, "base64,", "'"));
      break;
    case 200: {
      std::string uri = TextBetween(reply, "redirect_uri=\"", "\"");
      std::string host = TextBetween(uri, "//", "/");
      // The session's cookies and tickets follow this address: take only a secure one that
      // names a proper host.
      if (uri.rfind("https://", 0) != 0 || !IsValidServiceHost(host)) break;
      outcome.result = 2;
      outcome.redirect_uri = uri;
      outcome.WebHost = host;
      outcome.PushHost = (host == service.PrimaryWebHost) ? service.PrimaryPushHost
                                                         : service.SecondaryPushHost;
      break;
    }
    default:
      break;
  }
  return outcome;
}

}  // namespace qunbot
