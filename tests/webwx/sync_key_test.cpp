/*
 * Checks both sync key forms on each case. The text form joins Key_Val pairs with '|', and the
 * JSON form rebuilds the list with Count as a string.
 */
#include <gtest/gtest.h>

#include "net/json_doc.h"
#include "webwx/sync_key.h"

namespace qunbot {
namespace {

TEST(SyncKeyTest, TextAndJsonFormsMatch) {
  struct Case {
    const char* reply;
    const char* text;
    const char* json;
  } cases[] = {
      {R"({"SyncKey":{"Count":4,"List":[{"Key":1,"Val":650},{"Key":2,"Val":651},)"
       R"({"Key":3,"Val":652},{"Key":1000,"Val":1500}]}})",
       "1_650|2_651|3_652|1000_1500",
       R"({"Count":"4","List":[{"Key":1,"Val":650},{"Key":2,"Val":651},)"
       R"({"Key":3,"Val":652},{"Key":1000,"Val":1500}]})"},
      {R"({"SyncKey":{"Count":1,"List":[{"Key":1,"Val":1700000000}]}})", "1_1700000000",
       R"({"Count":"1","List":[{"Key":1,"Val":1700000000}]})"},
      {R"({"SyncKey":{"Count":0,"List":[]}})", "", R"({"Count":"0","List":[]})"},
      {"", "", R"({"Count":"0","List":[]})"},  // a failed request: no key at all
  };
  for (const Case& c : cases) {
    JsonDoc reply;
    // The parse result is not checked: the empty reply must still give empty text and a zero-count
    // key.
    reply.Parse(c.reply);
    EXPECT_EQ(SyncKeyTextOf(reply), c.text) << c.reply;
    EXPECT_EQ(SyncKeyJson(c.text), c.json) << c.text;
  }
}

}  // namespace
}  // namespace qunbot
