// libFuzzer target: arbitrary text through the readers of cookies, login polls and service files.
// Build: clang with -DQUNBOT_FUZZ=ON, target webwx_reply_fuzzer; run: webwx_reply_fuzzer -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string>

#include "webwx/login_poll.h"
#include "webwx/service_config.h"
#include "webwx/webwx_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t half = text.find('\n');
  const std::string jar = text.substr(0, half);
  const std::string fresh = half == std::string::npos ? "" : text.substr(half + 1);

  // A merged jar holds no blank but its separators, and merging it with nothing keeps its items.
  const std::string merged = qunbot::WebWxClient::MergeCookies(jar, fresh);
  std::string items;
  for (size_t at = 0; at < merged.size(); ++at) {
    if (merged.compare(at, 2, "; ") == 0) {
      items += ';';
      ++at;
    } else {
      items += merged[at];
    }
  }
  if (items.find(' ') != std::string::npos) __builtin_trap();
  if (!fresh.empty() && qunbot::WebWxClient::MergeCookies(merged, "") != items) __builtin_trap();
  qunbot::WebWxClient::CookieValue(merged, "webwx_data_ticket");

  const qunbot::ServiceConfig defaults = qunbot::DefaultServiceConfig();
  qunbot::LoginPollOutcome poll = qunbot::ReadLoginPoll(text, defaults);
  if (poll.result == 2 && (poll.redirect_uri.rfind("https://", 0) != 0 ||
                           !qunbot::IsValidServiceHost(poll.WebHost))) {
    __builtin_trap();
  }

  qunbot::ServiceConfig config = defaults;
  std::string error;
  if (qunbot::ParseServiceConfig(text, "fuzz.ini", &config, &error)) {
    for (const std::string* host : {&config.PrimaryWebHost, &config.SecondaryWebHost, &config.LoginHost,
                                    &config.QrCodeHost, &config.PrimaryPushHost, &config.SecondaryPushHost}) {
      if (!qunbot::IsValidServiceHost(*host)) __builtin_trap();
    }
  }
  return 0;
}
