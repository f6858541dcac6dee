// Reading one reply of the login poll.
//
// Internal to qb_webwx. Pure; any thread; nothing throws.
#ifndef QUNBOT_WEBWX_LOGIN_POLL_H_
#define QUNBOT_WEBWX_LOGIN_POLL_H_

#include <string>

#include "webwx/service_config.h"

namespace qunbot {

struct LoginPollOutcome {
  int result = 0;            // 0 nothing yet, 1 scanned, 2 confirmed
  int code = 0;              // the code the reply gave (0 when it gave none)
  std::string picture;       // result 1: the scanning account's avatar
  std::string redirect_uri;  // result 2
  std::string WebHost;       // result 2
  std::string PushHost;      // result 2
};

// 408 and unknown codes give 0; 201 gives 1 with the avatar; 200 gives 2 with the redirect, its
// host and the matching push host. A redirect that is not https:// or whose host is not a proper
// host name is not followed: 0.
LoginPollOutcome ReadLoginPoll(const std::string& reply, const ServiceConfig& service);

}  // namespace qunbot

#endif  // QUNBOT_WEBWX_LOGIN_POLL_H_
