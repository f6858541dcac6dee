/*
 * Converts the sync key between a reply's SyncKey.List, its "Key_Val|Key_Val" text and the
 * request's JSON object. SyncKeyJson splits the text on "|" and each piece on "_", so
 * SyncKeyTextOf's output reads back pair by pair.
 */
#include "webwx/sync_key.h"

#include <vector>

#include "net/json_doc.h"
#include "net/text_helpers.h"
#include "webwx/protocol_parts.h"

namespace qunbot {

std::string SyncKeyTextOf(const JsonDoc& reply) {
  std::string text;
  for (const JsonNode& pair : reply.Elements("SyncKey.List")) {
    pair.AppendText("Key", text);
    text += "_";
    pair.AppendText("Val", text);
    text += "|";
  }
  // Drops the "|" left after the last pair; with no pairs the text stays "".
  if (!text.empty()) text.pop_back();
  return text;
}

std::string SyncKeyJson(const std::string& sync_key_text) {
  std::vector<std::string> elements;
  size_t start = 0;
  while (start < sync_key_text.size()) {
    size_t end = sync_key_text.find('|', start);
    if (end == std::string::npos) end = sync_key_text.size();
    std::string pair = sync_key_text.substr(start, end - start);
    // Empty pieces, from "||" or a trailing "|", add no element.
    if (!pair.empty()) {
      JsonDoc element;
      element.SetNumber("Key", NumberOf(TextLeftOf(pair, "_")));
      element.SetNumber("Val", NumberOf(TextRightOf(pair, "_")));
      elements.push_back(element.ToJson());
    }
    start = end + 1;
  }
  JsonDoc key;
  // Counts "_" in the whole text, so "1_650|2_651" gives "2", written as quoted text.
  key.SetText("Count", std::to_string(CountOccurrences(sync_key_text, "_")));
  key.SetText("List", JsonArray(elements), true);
  return key.ToJson();
}

}  // namespace qunbot
