/*
 * Pins the exact text ServiceReply produces and checks ParseMultipart against a hand-built form
 * body. ServiceReply puts a BaseResponse object with Ret and an empty ErrMsg first, then the given
 * fields in their order, one per line. It closes nested objects with a newline and opens arrays
 * inline. ParseMultipart must split a form body into its named parts byte for byte, and must
 * refuse every malformed variant of that body.
 */
#include <gtest/gtest.h>

#include "sim/multipart.h"
#include "sim/reply_layout.h"

namespace qunbot::sim {
namespace {

TEST(ReplyLayout, WritesTheServiceLayout) {
  struct Case {
    Json rest;
    std::string expected;
  };
  // The third case covers an empty array, a number above 2^31 and the escaping of a quote, a
  // backslash and a newline, while non-ASCII text passes through unescaped.
  const Case cases[] = {
      {Json{{"MsgID", "7"}, {"LocalID", "15"}},
       "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"MsgID\": \"7\",\n\"LocalID\": \"15\"\n}"},
      {Json{{"List", Json::array({Json{{"Key", 1}, {"Val", 650}}, Json{{"Key", 2}, {"Val", 651}}})}, {"N", 2}},
       "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"List\": [{\n\"Key\": 1,\n\"Val\": 650\n}\n,{\n"
       "\"Key\": 2,\n\"Val\": 651\n}\n],\n\"N\": 2\n}"},
      {Json{{"Empty", Json::array()}, {"Big", 2147584061ULL}, {"Text", "a\"b\\c\nd 表情"}},
       "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"Empty\": [],\n\"Big\": 2147584061,\n"
       "\"Text\": \"a\\\"b\\\\c\\nd 表情\"\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceReply(0, c.rest), c.expected);
  // Thirty characters end after the first three digits of 1101, so this only confirms that the
  // code lands in Ret ahead of everything else.
  EXPECT_EQ(ServiceReply(1101).substr(0, 30), "{\n\"BaseResponse\": {\n\"Ret\": 110");
}

TEST(Multipart, SplitsPartsByteForByte) {
  const std::string boundary = "----B";
  // The length argument keeps the NUL. CR LF, 0xff and "--" inside the file data would cut it
  // short if a parser split on text or on a partial boundary.
  std::string picture("\x89PNG\r\n\x00\xff--", 10);
  std::string body = "------B\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\nWU_FILE_0\r\n"
                     "------B\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"send.png\"\r\n"
                     "Content-Type: image/png\r\n\r\n" + picture + "\r\n------B--\r\n";
  std::vector<FormPart> parts;
  ASSERT_TRUE(ParseMultipart(body, boundary, parts));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "id");
  EXPECT_EQ(parts[0].value, "WU_FILE_0");
  EXPECT_EQ(parts[1].fileName, "send.png");
  EXPECT_EQ(parts[1].contentType, "image/png");
  EXPECT_EQ(parts[1].value, picture);

  // The broken bodies are: the final CRLF missing, bytes after the closing boundary, a preamble
  // before the first boundary, an empty body, and a part with no Content-Disposition line.
  const std::string broken[] = {body.substr(0, body.size() - 2), body + "x", "--x\r\n" + body, "",
                                "------B\r\nX-Other: 1\r\n\r\nv\r\n------B--\r\n"};
  for (const std::string& b : broken) EXPECT_FALSE(ParseMultipart(b, boundary, parts)) << b;
  // The boundary comes back exactly as written after "boundary=", leading dashes included. Body
  // lines carry two more dashes than the boundary, as "------B" does for "----B".
  EXPECT_EQ(BoundaryOf("multipart/form-data; boundary=----WebKitFormBoundaryRVBoUr68fsPbK733"),
            "----WebKitFormBoundaryRVBoUr68fsPbK733");
}

}  // namespace
}  // namespace qunbot::sim
