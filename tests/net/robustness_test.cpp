// Hostile and broken input through the converters and the JSON document: nothing may crash or
// hang, and whatever comes out must be stable under a second round. Deterministic (fixed seed).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/json_doc.h"
#include "net/text_helpers.h"

namespace qunbot {
namespace {

std::string RandomBytes(std::mt19937& random, size_t maxLength) {
  std::uniform_int_distribution<size_t> length(0, maxLength);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out(length(random), '\0');
  for (char& c : out) c = static_cast<char>(byte(random));
  return out;
}

TEST(Robustness, ConversionsOfArbitraryBytesAreStable) {
  std::mt19937 random(20160503);
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = RandomBytes(random, 40);
    const std::string local = Utf8ToLocal(bytes);
    EXPECT_EQ(Utf8ToLocal(LocalToUtf8(local)), local);
    const std::string fromLocal = Utf8ToLocal(LocalToUtf8(bytes));
    EXPECT_EQ(Utf16ToLocal(LocalToUtf16(fromLocal)), fromLocal);
    EXPECT_EQ(UrlDecode(UrlEncode(fromLocal)), fromLocal);
    Base64Decode(bytes);
    UrlDecode(bytes);
    Utf8BytesToLocal(bytes);
  }
}

TEST(Robustness, DamagedRepliesParseOrFailCleanly) {
  const std::string reply =
      "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n},\n\"AddMsgList\": [{\"MsgType\": "
      "10000, \"Content\": \"\\\"邀请者\\\"邀请\\\"新人\\\"加入了群聊\\u2005\", \"FromUserName\": "
      "\"@@g\"}],\n\"SyncKey\": {\"Count\": 1, \"List\": [{\"Key\": 1, \"Val\": 650.5e1}]}\n}";
  std::mt19937 random(42);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    std::string text = reply;
    std::uniform_int_distribution<size_t> at(0, text.size() - 1);
    const int damage = round % 4;
    if (damage == 0) text.resize(at(random));
    if (damage == 1) text[at(random)] = static_cast<char>(byte(random));
    if (damage == 2) text.erase(at(random), 1);
    if (damage == 3) text.insert(at(random), 1, "{}[]\",:\\"[round % 8]);
    JsonDoc doc;
    if (!doc.Parse(text)) {
      EXPECT_EQ(doc.ToJson(), "null");
      continue;
    }
    // A parsed document writes a text that parses back to the same document.
    const std::string once = doc.ToJson();
    JsonDoc again;
    ASSERT_TRUE(again.Parse(once)) << once;
    EXPECT_EQ(again.ToJson(), once);
    doc.GetText("AddMsgList[0].Content");
    doc.Count("SyncKey.List");
    doc.GetNumber("SyncKey.List[0].Val");
  }
}

}  // namespace
}  // namespace qunbot
