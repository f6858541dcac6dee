/*
 * Tests JsonDoc and JsonNode from two sides: building request bodies with SetText, SetNumber and
 * SetItem and writing them with ToJson, and reading parsed replies along dotted paths with [n]
 * indexes through GetText, GetNumber, Count, Has and Elements. A new document is an empty object,
 * while Reset and a failed Parse change what its root is. Writes go to the same tree that later
 * reads and ToJson see, so the two sides can be mixed on one document.
 */
#include "net/json_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/text_helpers.h"

namespace qunbot {
namespace {

TEST(JsonDoc, BuildsRequestBodiesInMemberOrder) {
  JsonDoc doc;
  EXPECT_EQ(doc.ToJson(), "{}");

  JsonDoc base;
  // 2860000000 is above the signed 32-bit range, and it must still be written as an integer with
  // no exponent.
  base.SetNumber("Uin", 2860000000);
  base.SetText("Sid", "s\"id");
  base.SetText("DeviceID", "e123456789012345");
  JsonDoc body;
  // The true flag parses the text as JSON and stores it as an object, not as a quoted string.
  body.SetText("BaseRequest", base.ToJson(), true);
  // Clear empties base so it can build the next object; the value already stored in body does not
  // change.
  base.Clear();
  base.SetNumber("Type", 1);
  base.SetText("Content", "你好\\\n");
  base.SetNumber("Type", 3);  // keeps its first place
  body.SetText("Msg", base.ToJson(), true);
  body.SetNumber("Scene", 0);
  EXPECT_EQ(body.ToJson(),
            "{\"BaseRequest\":{\"Uin\":2860000000,\"Sid\":\"s\\\"id\",\"DeviceID\":"
            "\"e123456789012345\"},\"Msg\":{\"Type\":3,\"Content\":\"你好\\\\\\n\"},\"Scene\":0}");
  // Reading back gives the unescaped text.
  EXPECT_EQ(body.GetText("Msg.Content"), "你好\\\n");
  EXPECT_EQ(body.GetNumber("BaseRequest.Uin"), 2860000000.0);

  JsonDoc list;
  // After this Reset, SetItem builds an array: index 0 of the empty array appends, index 1 then
  // appends too, and index 5 lies beyond the end and is dropped.
  list.Reset(5);
  list.SetItem(0, "33", true);
  EXPECT_EQ(list.ToJson(), "[33]");
  // Setting an index that exists replaces that element.
  list.SetItem(0, "{\"UserName\":\"@a\"}", true);
  list.SetItem(1, "x", false);
  list.SetItem(5, "y", false);  // beyond the end: nothing
  EXPECT_EQ(list.ToJson(), "[{\"UserName\":\"@a\"},\"x\"]");
  EXPECT_EQ(list.GetText("[1]"), "x");
  EXPECT_EQ(list.GetText("[0].UserName"), "@a");
}

TEST(JsonDoc, AsJsonWritesAndWritesThroughMissingMembers) {
  JsonDoc doc;
  doc.SetText("Empty", "", true);
  doc.SetText("Bad", "{\"a\":", true);
  doc.SetText("List", "[1,2]", true);
  doc.SetText("Missing.Deep", "x");
  doc.SetText("List[2]", "3", true);   // one past the end appends
  doc.SetText("List[9]", "9", true);   // further out: nothing
  doc.SetText("bad path", "x");
  // Empty as-JSON text becomes {}, text that fails to parse is not stored, a path through a member
  // that does not exist creates nothing, and the path "bad path" is refused.
  EXPECT_EQ(doc.ToJson(), "{\"Empty\":{},\"List\":[1,2,3]}");
  doc.Reset(0);
  EXPECT_EQ(doc.ToJson(), "null");
  // A null root ignores SetText by name, so the document stays null until a Reset gives it an
  // object.
  doc.SetText("a", "x");
  EXPECT_EQ(doc.ToJson(), "null");
  doc.Reset(3);
  EXPECT_EQ(doc.ToJson(), "null");
  doc.Reset(4);
  EXPECT_EQ(doc.ToJson(), "{}");
}

TEST(JsonDoc, SerialisesNumbersAndEscapes) {
  struct Case {
    double number;
    std::string text;
  };
  // Whole values print with no decimal point up to 1e20, negative zero prints as 0, 1e21 turns to
  // the exponent form, and fractions print as 0.1 or as sixteen digits for 1/3.
  const std::vector<Case> numbers = {
      {0, "0"},       {-0.0, "0"},     {10000, "10000"},   {1462259045123, "1462259045123"},
      {0.1, "0.1"},   {-2.5, "-2.5"},  {1e20, "100000000000000000000"},
      {1e21, "1e+21"}, {1.0 / 3, "0.3333333333333333"},
  };
  for (const Case& c : numbers) {
    JsonDoc holder;
    holder.SetNumber("n", c.number);
    EXPECT_EQ(holder.ToJson(), "{\"n\":" + c.text + "}") << c.text;
    // GetText of a number gives the same text that ToJson writes.
    EXPECT_EQ(holder.GetText("n"), c.text);
  }
  JsonDoc inf;
  inf.SetNumber("n", 1.0 / 0.0);
  // Infinity has no JSON form, so it is written as null.
  EXPECT_EQ(inf.ToJson(), "{\"n\":null}");

  JsonDoc doc;
  // A quote, a backslash, the five controls JSON has short escapes for, two other controls and
  // DEL.
  const std::string controls = std::string("\"\\\b\t\n\f\r\x01\x1f", 9) + "\x7f";
  doc.SetText("c", controls);
  EXPECT_EQ(doc.ToJson(), "{\"c\":\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\\u007f\"}");
  EXPECT_EQ(doc.GetText("c"), controls);

  // Invisible characters arrive through a parsed reply; they go out as lower-case \u escapes.
  ASSERT_TRUE(doc.Parse("{\"t\":\"a\\u00AD\\u200d\\u2028\\uFEFF\\u0601\\u00e9b\\/\"}"));
  EXPECT_EQ(doc.ToJson(), "{\"t\":\"a\\u00ad\\u200d\\u2028\\ufeff\\u0601\xA8\xA6" "b/\"}");
}

TEST(JsonDoc, ReadsRepliesByPath) {
  JsonDoc doc;
  const std::string reply =
      "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n},\n\"Count\": 2,\n"
      "\"SyncKey\": {\"Count\": 2, \"List\": [{\"Key\": 1, \"Val\": 650}, {\"Key\": 2, "
      "\"Val\": 1462259045}]},\n\"ContactList\": [{\"UserName\": \"@@g\", \"NickName\": \"群聊\","
      " \"MemberList\": [{\"UserName\": \"@m\", \"DisplayName\": null}]}],\n"
      "\"Empty\": [], \"Flag\": true, \"MsgType\": 10000}";
  ASSERT_TRUE(doc.Parse(reply));
  struct Case {
    std::string path, text;
  };
  // Every miss reads as empty text rather than failing: an index past the end, a name step on an
  // array, an empty step, an index that is not a number, or an empty path.
  const std::vector<Case> texts = {
      {"BaseResponse.Ret", "0"},
      {"SyncKey.List[1].Val", "1462259045"},
      {"ContactList[0].NickName", "群聊"},
      {"ContactList[0].MemberList[0].UserName", "@m"},
      {"ContactList[0].MemberList[0].DisplayName", ""},  // null
      {"ContactList[1].NickName", ""},                   // outside the array
      {"ContactList.NickName", ""},                      // a name step on an array
      {"MsgType", "10000"},
      {"Flag", "true"},
      {"", ""},
      {"SyncKey..List", ""},
      {"SyncKey.List[x]", ""},
  };
  for (const Case& c : texts) EXPECT_EQ(doc.GetText(c.path), c.text) << c.path;
  // A path ending on an object gives its compact JSON, with the reply's whitespace removed.
  EXPECT_EQ(doc.GetText("SyncKey.List[0]"), "{\"Key\":1,\"Val\":650}");
  EXPECT_EQ(doc.GetText("BaseResponse", true), "{\"Ret\":0,\"ErrMsg\":\"\"}");
  EXPECT_EQ(doc.GetNumber("SyncKey.List[0].Val"), 650);
  // A missing number reads as 0.
  EXPECT_EQ(doc.GetNumber("Nothing.Here"), 0);
  EXPECT_EQ(doc.Count("ContactList"), 1);
  EXPECT_EQ(doc.Count("SyncKey.List"), 2);
  EXPECT_EQ(doc.Count("Empty"), 0);
  EXPECT_EQ(doc.Count("MissingList"), 0);
  // Count of anything that is not an array is 0.
  EXPECT_EQ(doc.Count("MsgType"), 0);
  // On an object root, Count("") counts its members: BaseResponse, Count, SyncKey, ContactList,
  // Empty, Flag and MsgType make 7.
  EXPECT_EQ(doc.Count(""), 7);
  EXPECT_TRUE(doc.Has("Count"));
  // A member whose value is null counts as absent.
  EXPECT_FALSE(doc.Has("ContactList[0].MemberList[0].DisplayName"));

  ASSERT_TRUE(doc.Parse("[\"first\", 2]"));
  EXPECT_EQ(doc.GetText("[0]"), "first");
  EXPECT_EQ(doc.Count(""), 2);
}

TEST(JsonDoc, ReadsUtf8RepliesAsTheyArrive) {
  // Names outside code page 936 survive as local text; a zero byte ends the reply; a malformed
  // UTF-8 sequence reads as "?"; integers stay exact to 64 bits and larger ones read as doubles.
  const std::string reply = FromU8(
                                u8"{\"Name\": \"김민수·Zoë𠀀😀\", \"Id\": 18446744073709551615, "
                                u8"\"Neg\": -9223372036854775808, "
                                u8"\"Big\": 100000000000000000000, \"Twice\": 1, \"Twice\": 2}") +
                            std::string("\0trailing", 9);
  JsonDoc doc;
  ASSERT_TRUE(doc.ParseUtf8(reply));
  EXPECT_EQ(doc.GetText("Name"), Utf8ToLocal(FromU8(u8"김민수·Zoë𠀀😀")));
  EXPECT_EQ(LocalToUtf8(doc.GetText("Name")), FromU8(u8"김민수·Zoë𠀀😀"));
  // 18446744073709551615 is 2^64−1, the largest unsigned 64-bit value, and -9223372036854775808 is
  // the smallest signed one; both come back digit for digit.
  EXPECT_EQ(doc.GetText("Id"), "18446744073709551615");
  EXPECT_EQ(doc.GetText("Neg"), "-9223372036854775808");
  EXPECT_EQ(doc.GetText("Big"), "100000000000000000000");
  EXPECT_EQ(doc.GetNumber("Big"), 1e20);

  ASSERT_TRUE(
      doc.ParseUtf8(std::string("{\"a\": \"x\xff\xe4\xbd"
                                "y\"}")));
  // Each malformed sequence, the single bad byte and the unfinished pair, reads as one "?".
  EXPECT_EQ(doc.GetText("a"), "x??y");
  // A zero byte at the very start leaves no reply at all, so parsing fails and the root becomes
  // null.
  EXPECT_FALSE(doc.ParseUtf8(std::string("\0{}", 3)));
  EXPECT_EQ(doc.ToJson(), "null");
}

TEST(JsonDoc, ElementsReachEachEntryOnceAndReadRelativePaths) {
  JsonDoc doc;
  ASSERT_TRUE(
      doc.Parse("{\"List\": [{\"Key\": 1, \"Info\": {\"Nick\": \"甲\"}}, {\"Key\": 2}, 7], "
                "\"One\": {}, \"Two\": 1, \"Two\": 2}"));
  EXPECT_EQ(doc.GetText("Two"), "1");  // a member named twice reads as its first
  const std::vector<JsonNode> list = doc.Elements("List");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].GetText("Key"), "1");
  EXPECT_EQ(list[0].GetText("Info.Nick"), "甲");
  EXPECT_EQ(list[0].GetText("Info", true), "{\"Nick\":\"甲\"}");
  // Count("") on the first element counts its two members, Key and Info.
  EXPECT_EQ(list[0].Count(""), 2);
  EXPECT_FALSE(list[1].Has("Info"));
  EXPECT_EQ(list[1].GetNumber("Key"), 2);
  // A name step on an element that is a plain number reads as empty.
  EXPECT_EQ(list[2].GetText("Key"), "");
  std::string appended = "Key=";
  // AppendText adds to the end of the given string instead of replacing it.
  list[1].AppendText("Key", appended);
  EXPECT_EQ(appended, "Key=2");
  EXPECT_TRUE(doc.Elements("One").empty());
  EXPECT_TRUE(doc.Elements("Missing").empty());
  // A default JsonNode reads as nothing, whatever the path.
  EXPECT_TRUE(JsonNode().Elements("").empty());
  EXPECT_EQ(JsonNode().GetText("a"), "");

  // A parsed document can be written to; reads then see the change.
  doc.SetText("List[1].Key", "二");
  doc.SetNumber("Added", 5);
  EXPECT_EQ(doc.GetText("List[1].Key"), "二");
  // The repeated member is written once, with the later value 2, even though GetText read the
  // first; Added goes to the end, and Key now holds a string.
  EXPECT_EQ(doc.ToJson(),
            "{\"List\":[{\"Key\":1,\"Info\":{\"Nick\":\"甲\"}},{\"Key\":\"二\"},7],\"One\":{},"
            "\"Two\":2,\"Added\":5}");
}

TEST(JsonDoc, StrictParsingLeavesANullRoot) {
  // Refused: an empty text, single quotes, a trailing comma, a missing comma, a leading zero, NaN,
  // text after the value, an unknown escape, a comment and nesting 600 deep; a bare null root also
  // counts as a failure.
  const std::vector<std::string> invalid = {"", "null", "{", "{'a':1}", "{\"a\":1,}", "[1 2]", "{\"a\":01}", "NaN", "{} x",
        "{\"a\":\"\\x\"}", "/*c*/{}", std::string(600, '[') + std::string(600, ']')};
  for (const std::string& text : invalid) {
    JsonDoc doc;
    EXPECT_FALSE(doc.Parse(text)) << text;
    EXPECT_EQ(doc.GetText("a"), "");
    EXPECT_EQ(doc.Count(""), 0);
    EXPECT_EQ(doc.ToJson(), "null");
  }
  JsonDoc doc;
  EXPECT_TRUE(doc.Parse(" {\"a\":\"\\u4f60\"} "));
  EXPECT_EQ(doc.GetText("a"), "你");
  EXPECT_TRUE(doc.Parse("0"));  // a number root is neither null nor missing
}

TEST(JsonDoc, ValuesStayData) {
  // Texts that look like code or JSON are stored as texts, never evaluated.
  JsonDoc doc;
  const std::string tricky = "\"});da=null;({\"a\":\"";
  doc.SetText("Content", tricky);
  doc.SetText("Json", "{\"x\":1}");
  EXPECT_EQ(doc.GetText("Content"), tricky);
  EXPECT_EQ(doc.GetText("Json"), "{\"x\":1}");
  // The text that looks like an object is stored as a string, so Count finds no array there.
  EXPECT_EQ(doc.Count("Json"), 0);
  JsonDoc back;
  // The tricky text survives a round trip through ToJson and Parse unchanged.
  ASSERT_TRUE(back.Parse(doc.ToJson()));
  EXPECT_EQ(back.GetText("Content"), tricky);
}

}  // namespace
}  // namespace qunbot
