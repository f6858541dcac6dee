// Sending texts and pictures against the simulator.
#include <gtest/gtest.h>

#include <regex>

#include "net/text_helpers.h"
#include "tests/webwx/sim_fixture.h"
#include "webwx/protocol_parts.h"

namespace qunbot {
namespace {

using SendTest = SimTest;

// The fixed multipart boundary: the upload's Content-Type header and every part of ExpectedForm
// must use exactly this text.
const std::string kBoundary = "----WebKitFormBoundaryRVBoUr68fsPbK733";

// The cases show that acceptance hinges on the layout text "Ret": 0 after a line break with one
// space after the colon, not on parsing JSON. Leading bytes, a missing closing brace and a
// trailing digit (05) still pass. Ret 1, compact JSON, a missing space and an empty reply fail.
TEST(ReplyTest, OnlyTheServiceLayoutOfRetZeroPasses) {
  struct Case {
    const char* reply;
    bool passes;
  } cases[] = {
      {"{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n}", true},
      {"xx{\n\"Ret\": 0", true},
      {"{\n\"Ret\": 05", true},
      {"{\n\"BaseResponse\": {\n\"Ret\": 1,\n\"ErrMsg\": \"\"\n}\n}", false},
      {"{\"BaseResponse\":{\"Ret\":0}}", false},
      {"{\n\"Ret\":0", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PassesReplyTest(c.reply), c.passes) << c.reply;
}

TEST_F(SendTest, TextGoesOutWithTheFixedHeadersAndOneLineFeedPerLine) {
  LogIn();
  const WebWxSession s = client_->Session();
  const std::string group = scenario_.groups.at(0);
  const std::string before = TimestampText();
  // Returns 1 on success. CRLF and LF each become one \n escape, double quotes and the backslash
  // are escaped, single quotes are not, and the Chinese text must reach the body in UTF-8.
  EXPECT_EQ(client_->SendText("a\r\nb\nc \"q\" 'ap' \\ 中文", group), 1);
  const std::string after = TimestampText();

  sim::RecordedRequest send = OnlyRequestTo("webwxsendmsg");
  EXPECT_EQ(send.method, "POST");
  // The recorded URL names the host of the Host line; the request went to the login's web host.
  EXPECT_EQ(send.url, "https://" + Host("wx2.localhost") + "/cgi-bin/mmwebwx-bin/webwxsendmsg?pass_ticket=" +
                          s.pass_ticket);
  EXPECT_TRUE(HasHeaderLine(send, "Host: " + Host("wx2.localhost")));
  EXPECT_TRUE(HasHeaderLine(send, "Referer: https://" + Host("wx2.localhost") + "/"));
  EXPECT_TRUE(HasHeaderLine(send, "Content-Type: application/json;charset=UTF-8"));
  EXPECT_TRUE(HasHeaderLine(send, "Accept: application/json, text/plain, */*"));
  EXPECT_TRUE(HasHeaderLine(send, "Connection: keep-alive"));
  EXPECT_EQ(HeaderValue(send, "Cookie"), s.CookieJar);
  // The first seven header lines must equal the fixed block for that host and jar, order included.
  EXPECT_EQ(FirstHeaderLines(send, 7), JsonPostBlock(Host("wx2.localhost"), s.CookieJar));
  EXPECT_EQ(send.connectedHost, s.WebHost);  // the Host line names another host than the address

  std::smatch ids;
  const std::string expected_text = R"re(a\nb\nc \"q\" 'ap' \\ )re" + U8(u8"中文");
  ASSERT_TRUE(std::regex_match(
      send.body, ids,
      std::regex(R"re(\{"BaseRequest":\{"Uin":1234567890,"Sid":"[^"]+","Skey":"[^"]+","DeviceID":"e[0-9]{15}"\},)re"
                 R"re("Msg":\{"Type":1,"Content":"(.*)","FromUserName":"([^"]+)","ToUserName":"([^"]+)",)re"
                 R"re("LocalID":"([0-9]{17})","ClientMsgId":"([0-9]{17})"\},"Scene":0\})re")))
      << send.body;
  EXPECT_EQ(ids[1].str(), expected_text);
  EXPECT_EQ(ids[2].str(), s.UserName);
  EXPECT_EQ(ids[3].str(), group);
  // LocalID and ClientMsgId are the same 17 digits, and their first 13 are a millisecond stamp
  // taken during the call.
  EXPECT_EQ(ids[4].str(), ids[5].str());
  const std::string stamp = ids[4].str().substr(0, 13);
  // The stamps are compared as text, which orders correctly only while all three have 13 digits.
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);

  ASSERT_EQ(sim_->SentTexts().size(), 1u);
  EXPECT_EQ(sim_->SentTexts()[0].text, U8(u8"a\nb\nc \"q\" 'ap' \\ 中文"));
}

// Both an error Ret of 1101 and a dropped connection give 0.
TEST_F(SendTest, RefusedOrLostTextGivesZero) {
  LogIn();
  sim_->AddFault(FaultOn(sim::FaultKind::kErrorRet, "webwxsendmsg", 1101));
  EXPECT_EQ(client_->SendText("x", scenario_.groups.at(0)), 0);
  sim_->AddFault(FaultOn(sim::FaultKind::kDrop, "webwxsendmsg"));
  EXPECT_EQ(client_->SendText("x", scenario_.groups.at(0)), 0);
}

// The upload form as the service's web page builds it, in local text, around the picture.
std::string ExpectedForm(const std::string& picture, const std::string& descriptor,
                         const std::string& data_ticket, const std::string& pass_ticket) {
  // Builds ten parts in fixed order, each as --boundary CRLF, header, blank line, value and CRLF,
  // and ends with --boundary-- CRLF. The file part's header carries a second line with its
  // Content-Type.
  std::string form;
  auto part = [&](const std::string& disposition, const std::string& value) {
    form += "--" + kBoundary + "\r\n" + disposition + "\r\n\r\n" + value + "\r\n";
  };
  part("Content-Disposition: form-data; name=\"id\"", "WU_FILE_0");
  part("Content-Disposition: form-data; name=\"name\"", "send.png");
  part("Content-Disposition: form-data; name=\"type\"", "image/png");
  part("Content-Disposition: form-data; name=\"lastModifiedDate\"",
       "Mon Jun 13 2016 19:58:34 GMT+0800 (中国标准时间)");
  // The size field is the decimal byte count, for example 16 for the first picture and 0 for the
  // empty one.
  part("Content-Disposition: form-data; name=\"size\"", std::to_string(picture.size()));
  part("Content-Disposition: form-data; name=\"mediatype\"", "pic");
  part("Content-Disposition: form-data; name=\"uploadmediarequest\"", descriptor);
  part("Content-Disposition: form-data; name=\"webwx_data_ticket\"", data_ticket);
  part("Content-Disposition: form-data; name=\"pass_ticket\"", pass_ticket);
  part("Content-Disposition: form-data; name=\"filename\"; filename=\"send.png\"\r\nContent-Type: image/png",
       picture);
  return form + "--" + kBoundary + "--\r\n";
}

TEST_F(SendTest, PictureMakesThreeRequestsWithTheExactForm) {
  LogIn();
  const WebWxSession s = client_->Session();
  ASSERT_NE(s.pass_ticket.find('%'), std::string::npos);  // the simulator's tickets hold an escape
  const std::string group = scenario_.groups.at(0);
  // The explicit length of 16 keeps the embedded zero byte, where a plain char pointer constructor
  // would stop. The second picture is empty, so size, TotalLen and DataLen become 0.
  for (const std::string& picture : {std::string("\xFF\xD8\x00[img][size]\r\n--x\xFF\xD9", 16), std::string()}) {
    SCOPED_TRACE(picture.size());
    sim_->ClearRecords();
    EXPECT_EQ(client_->SendImage(group, picture), 1);
    std::vector<sim::RecordedRequest> requests = sim_->Requests();
    ASSERT_EQ(requests.size(), 3u);

    const sim::RecordedRequest& pre = requests[0];
    const std::string upload_url = "/cgi-bin/mmwebwx-bin/webwxuploadmedia?f=json";
    EXPECT_EQ(pre.method, "OPTIONS");
    // An OPTIONS preflight comes first, to file. plus the primary web host, with a Referer equal
    // to its own URL and no cookie.
    EXPECT_EQ(pre.url, "https://file." + Host("wx.localhost") + upload_url);
    EXPECT_TRUE(HasHeaderLine(pre, "Referer: " + pre.url));
    EXPECT_TRUE(HasHeaderLine(pre, "Content-Type: application/x-www-form-urlencoded"));
    EXPECT_EQ(HeaderValue(pre, "Cookie"), "");

    const sim::RecordedRequest& upload = requests[1];
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.url, "https://file." + Host("wx.localhost") + upload_url);
    EXPECT_TRUE(HasHeaderLine(upload, "Content-Type: multipart/form-data; boundary=" + kBoundary));
    EXPECT_TRUE(HasHeaderLine(upload, "Content-Length: " + std::to_string(upload.body.size())));
    // Neither the preflight nor the upload sends the cookie jar; the tickets travel as form fields
    // instead.
    EXPECT_EQ(HeaderValue(upload, "Cookie"), "");
    // Only the two lines the form needs, after the transport's own Host line.
    EXPECT_EQ(upload.headerLines,
              (std::vector<std::string>{"Host: file." + Host("wx.localhost"),
                                        "Content-Type: multipart/form-data; boundary=" + kBoundary,
                                        "Content-Length: " + std::to_string(upload.body.size())}));
    std::smatch descriptor;
    const std::string n = std::to_string(picture.size());
    // The descriptor sends the whole picture in one piece (StartPos 0, DataLen equal to TotalLen)
    // with a 13-digit ClientMediaId and the picture's MD5 in lower-case hex.
    ASSERT_TRUE(std::regex_search(
        upload.body, descriptor,
        std::regex(R"re(\{"UploadType":2,"BaseRequest":\{"Uin":1234567890,"Sid":"[^"]+","Skey":"[^"]+",)re"
                   R"re("DeviceID":"(e[0-9]{15})"\},"ClientMediaId":[0-9]{13},"TotalLen":)re" + n +
                   R"re(,"StartPos":0,"DataLen":)re" + n + R"re(,"MediaType":4,"FromUserName":"[^"]+",)re"
                   R"re("ToUserName":"[^"]+","FileMd5":"[0-9a-f]{32}"\})re")));
    EXPECT_NE(descriptor.str().find("\"FileMd5\":\"" + Md5Hex(picture) + "\""), std::string::npos);
    // The form holds pass_ticket URL-decoded, while the send URL below keeps the escaped form. The
    // asserted '%' ensures the two really differ.
    EXPECT_EQ(upload.body, ExpectedForm(picture, descriptor.str(), s.webwx_data_ticket,
                                        UrlDecode(s.pass_ticket)));

    const sim::RecordedRequest& send = requests[2];
    // The image send goes to the web host with the MediaId returned by the upload, and unlike the
    // upload it sends the cookie jar.
    EXPECT_EQ(send.url, "https://" + Host("wx.localhost") +
                            "/cgi-bin/mmwebwx-bin/webwxsendmsgimg?fun=async&f=json&pass_ticket=" +
                            s.pass_ticket);
    EXPECT_TRUE(HasHeaderLine(send, "Content-Type: application/x-www-form-urlencoded"));
    EXPECT_TRUE(HasHeaderLine(send, "Referer: " + send.url));
    EXPECT_EQ(HeaderValue(send, "Cookie"), s.CookieJar);
    std::smatch msg;
    ASSERT_TRUE(std::regex_match(
        send.body, msg,
        std::regex(R"re(\{"BaseRequest":\{"Uin":1234567890,"Sid":"[^"]+","Skey":"[^"]+","DeviceID":"([^"]+)"\},)re"
                   R"re("Msg":\{"Type":3,"MediaId":"([^"]+)","FromUserName":"[^"]+","ToUserName":"[^"]+",)re"
                   R"re("LocalID":"([0-9]{17})","ClientMsgId":"([0-9]{17})"\},"Scene":0\})re")))
        << send.body;
    EXPECT_EQ(msg[1].str(), descriptor[1].str());  // one device id per picture
    EXPECT_EQ(msg[3].str(), msg[4].str());

    // The simulator records exactly one delivered image per loop, matching the picture's MD5 and
    // size.
    ASSERT_EQ(sim_->SentImages().size(), 1u);
    EXPECT_EQ(sim_->SentImages()[0].md5, Md5Hex(picture));
    EXPECT_EQ(sim_->SentImages()[0].size, picture.size());
    sim_->ClearRecords();
  }
}

// When the upload is refused, SendImage returns 0 after the preflight and the POST, and never
// sends webwxsendmsgimg.
TEST_F(SendTest, RefusedUploadStopsAfterTwoRequests) {
  LogIn();
  sim_->AddFault(FaultOn(sim::FaultKind::kRefuseUpload, "webwxuploadmedia", 1));
  EXPECT_EQ(client_->SendImage(scenario_.groups.at(0), "picture"), 0);
  std::vector<sim::RecordedRequest> requests = sim_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "OPTIONS");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_TRUE(sim_->SentImages().empty());
}

}  // namespace
}  // namespace qunbot
