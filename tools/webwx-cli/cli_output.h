// One output line of webwx-cli: a JSON object built in local text, printed as UTF-8.
//
// Any thread (one line per thread); no locks; nothing throws.
#ifndef QUNBOT_TOOLS_WEBWX_CLI_CLI_OUTPUT_H_
#define QUNBOT_TOOLS_WEBWX_CLI_CLI_OUTPUT_H_

#include <string>
#include <vector>

#include "net/json_doc.h"
#include "webwx/webwx_records.h"

namespace qunbot {

class JsonLine {
 public:
  explicit JsonLine(const std::string& op);
  JsonLine& Text(const std::string& key, const std::string& local_text);
  JsonLine& Number(const std::string& key, double value);
  JsonLine& Bool(const std::string& key, bool value);
  JsonLine& Json(const std::string& key, const std::string& json);
  std::string ToJson() const { return doc_.ToJson(); }
  // The line in UTF-8, without the line feed.
  std::string Utf8() const;

 private:
  JsonDoc doc_;
};

// JSON arrays (local text) of the records.
std::string ContactsJson(const std::vector<Contact>& contacts);
std::string MessagesJson(const std::vector<SyncMessage>& messages);
std::string MembersJson(const std::vector<GroupMember>& members);

}  // namespace qunbot

#endif  // QUNBOT_TOOLS_WEBWX_CLI_CLI_OUTPUT_H_
