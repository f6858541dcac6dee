// The sync key in its text form (Key_Val pairs joined by "|") and back to request JSON.
//
// Internal to qb_webwx. Pure functions; any thread; nothing throws.
#ifndef QUNBOT_WEBWX_SYNC_KEY_H_
#define QUNBOT_WEBWX_SYNC_KEY_H_

#include <string>

namespace qunbot {

class JsonDoc;

// "1_650|2_651" from a reply's SyncKey.List; "" when the reply has no pairs.
std::string SyncKeyTextOf(const JsonDoc& reply);
// {"Count":"2","List":[{"Key":1,"Val":650},{"Key":2,"Val":651}]} for "1_650|2_651".
std::string SyncKeyJson(const std::string& sync_key_text);

}  // namespace qunbot

#endif  // QUNBOT_WEBWX_SYNC_KEY_H_
