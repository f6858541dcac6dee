/*
 * Checks HttpReader, which builds requests from bytes it pulls through a callback. The callback
 * appends to the reader's buffer and returns false at end of stream. Streams arrive in small steps
 * so parsing must cross buffer edges. The tests cover header order, binary and chunked bodies,
 * broken and oversized input, and the continue hook passed to Read.
 */
#include <gtest/gtest.h>

#include "sim/http_reader.h"

namespace qunbot::sim {
namespace {

// Feeds `stream` a few bytes at a time, so every read crosses buffer edges.
HttpReader ReaderOf(const std::string& stream, std::size_t step = 3) {
  // The position is shared, so every copy of the callback keeps the same place in the stream.
  auto pos = std::make_shared<std::size_t>(0);
  return HttpReader([stream, step, pos](std::string& buffer) {
    if (*pos >= stream.size()) return false;
    buffer += stream.substr(*pos, step);
    *pos += step;
    return true;
  });
}

TEST(HttpReader, KeepsHeaderOrderAndBodyBytes) {
  // The body holds a zero byte and a blank-line sequence, so it must be taken by Content-Length
  // and not by scanning.
  std::string body("a\0b\r\n\r\nc", 8);
  // A-Third's padded value is read back as 3. The second request is chunked, with a chunk
  // extension after 2, and its chunks join into abcde.
  std::string stream = "POST /p?x=1 HTTP/1.1\r\nHost: wx.localhost:1\r\nB-Second: 2\r\nA-Third:  3 \r\nContent-Length: 8\r\n\r\n" +
                       body + "GET /q HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext\r\nde\r\n0\r\n\r\n";
  HttpReader reader = ReaderOf(stream);
  HttpRequest req;
  ASSERT_EQ(reader.Read(req), HttpReader::kRequest);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/p");
  EXPECT_EQ(req.query, "x=1");
  ASSERT_EQ(req.headers.size(), 4u);
  EXPECT_EQ(req.headers[1].first, "B-Second");
  EXPECT_EQ(req.headers[2].second, "3");
  // Header lookup ignores case.
  EXPECT_EQ(req.Header("content-length"), "8");
  EXPECT_EQ(req.body, body);
  ASSERT_EQ(reader.Read(req), HttpReader::kRequest);
  EXPECT_EQ(req.target, "/q");
  EXPECT_EQ(req.body, "abcde");
  // When the stream runs out between requests, Read reports kEnd.
  EXPECT_EQ(reader.Read(req), HttpReader::kEnd);
}

TEST(HttpReader, RefusesBrokenAndOversizedRequests) {
  struct Case {
    std::string stream;
    HttpReader::Result expected;
  };
  // Five declared bytes with only two sent is broken. 99999999999 bytes and a chunk size of
  // sixteen f digits, 2^64 - 1, are too large. Chunk data not followed by CRLF is broken, and so
  // is a start line or header with no valid shape. A header line of 70000 bytes with no end is too
  // large.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", HttpReader::kBroken},
      {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", HttpReader::kBroken},
      {"GET / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", HttpReader::kTooLarge},
      {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n", HttpReader::kTooLarge},
      {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY", HttpReader::kBroken},
      {"GARBAGE\r\n\r\n", HttpReader::kBroken},
      {"GET / HTTP/1.1\r\nno colon\r\n\r\n", HttpReader::kBroken},
      {"GET / HTTP/1.1\r\n" + std::string(70000, 'x'), HttpReader::kTooLarge},
  };
  for (const Case& c : cases) {
    HttpReader reader = ReaderOf(c.stream, 4096);
    HttpRequest req;
    EXPECT_EQ(reader.Read(req), c.expected) << c.stream.substr(0, 60);
  }
}

// The source hands over the body only after the hook has run. When the body already came with the
// head, the hook must not be called at all.
TEST(HttpReader, AsksToContinueOnlyBeforeTheBodyArrives) {
  const std::string head = "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
  for (bool bodyAlreadySent : {false, true}) {
    std::string stream = bodyAlreadySent ? head + "ok" : head;
    bool asked = false;
    auto fed = std::make_shared<bool>(false);
    HttpReader reader([&, fed](std::string& buffer) {
      if (!*fed) {
        buffer += stream;
        *fed = true;
        return true;
      }
      if (asked && buffer.empty()) {
        buffer += "ok";
        return true;
      }
      return false;
    });
    HttpRequest req;
    // The hook sets asked and returns true, which lets the reader go on to the body.
    EXPECT_EQ(reader.Read(req, [&] { return asked = true; }), HttpReader::kRequest);
    EXPECT_EQ(asked, !bodyAlreadySent);
    EXPECT_EQ(req.body, "ok");
  }
}

}  // namespace
}  // namespace qunbot::sim
