// Sending messages: a text, or a picture uploaded and then sent.
#include "net/http_session.h"
#include "net/json_doc.h"
#include "net/text_helpers.h"
#include "webwx/protocol_parts.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

// The multipart boundary used by every form part, the closing line and the upload's Content-Type
// header; all three must carry the same text.
constexpr const char* kBoundary = "----WebKitFormBoundaryRVBoUr68fsPbK733";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes past the inserted text, so replacing "\r\n" with "\n" never rescans what
  // was put in.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// One form part: boundary line, disposition, optional content type, empty line, value.
std::string FormPart(const std::string& disposition, const std::string& value,
                     const std::string& content_type = "") {
  // Example: FormPart(Field("size"), "1024") gives "--" and the boundary, CRLF,
  // Content-Disposition: form-data; name="size", CRLF, an empty line, then 1024 and CRLF.
  std::string part = "--" + std::string(kBoundary) + "\r\n" + disposition + "\r\n";
  if (!content_type.empty()) part += "Content-Type: " + content_type + "\r\n";
  return part + "\r\n" + value + "\r\n";
}

std::string Field(const std::string& name) {
  return "Content-Disposition: form-data; name=\"" + name + "\"";
}

// The upload form in local text, the picture placed unchanged in the last part. The values are
// placed where their placeholders stand, so no value is ever searched for another placeholder.
std::string UploadForm(const std::string& picture, const std::string& descriptor,
                       const std::string& data_ticket, const std::string& pass_ticket) {
  // The fields go in a fixed order, with size taken from picture.size() in bytes and the
  // descriptor JSON as uploadmediarequest; the form closes with the boundary followed by "--" and
  // CRLF.
  return FormPart(Field("id"), "WU_FILE_0") + FormPart(Field("name"), "send.png") +
         FormPart(Field("type"), "image/png") +
         FormPart(Field("lastModifiedDate"), "Mon Jun 13 2016 19:58:34 GMT+0800 (中国标准时间)") +
         FormPart(Field("size"), std::to_string(picture.size())) +
         FormPart(Field("mediatype"), "pic") +
         FormPart(Field("uploadmediarequest"), descriptor) +
         FormPart(Field("webwx_data_ticket"), data_ticket) +
         FormPart(Field("pass_ticket"), pass_ticket) +
         FormPart(Field("filename") + "; filename=\"send.png\"", picture, "image/png") + "--" +
         kBoundary + "--\r\n";
}

// {"BaseRequest":…,"Msg":{…},"Scene":0} around the message members in `msg`.
std::string MessageBody(const std::string& base_request, const JsonDoc& msg) {
  JsonDoc body;
  body.SetText("BaseRequest", base_request, true);
  body.SetText("Msg", msg.ToJson(), true);
  body.SetNumber("Scene", 0);
  return body.ToJson();
}

}  // namespace

// Returns 1 when the webwxsendmsg reply passes PassesReplyTest, else 0.
int WebWxClient::SendText(const std::string& text, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string device_id = DeviceId();
  const std::string message_id = MessageId();
  std::string content = text;
  // CRLF pairs become a single \n; a lone \r stays as it is.
  ReplaceAll(content, "\r\n", "\n");

  JsonDoc msg;
  msg.SetNumber("Type", 1);
  msg.SetText("Content", content);
  msg.SetText("FromUserName", s_.UserName);
  msg.SetText("ToUserName", to);
  // LocalID and ClientMsgId carry the same id from one MessageId call.
  msg.SetText("LocalID", message_id);
  msg.SetText("ClientMsgId", message_id);

  HttpSession http;
  UseService(http, service_, connections_);
  http.Open("POST", "https://" + s_.WebHost + "/cgi-bin/mmwebwx-bin/webwxsendmsg?pass_ticket=" +
                        s_.pass_ticket);
  // Unlike the other posts here, this one takes its headers from JsonPostHeaders with the
  // secondary web host.
  http.SetHeaders(JsonPostHeaders(service_.SecondaryWebHost));
  http.SetCookie(s_.CookieJar);
  http.Send(MessageBody(BaseRequestJson(s_, device_id), msg));
  return PassesReplyTest(http.ResponseTextUtf8()) ? 1 : 0;
}

// Two steps: the picture is uploaded as a multipart form to the file host, then the MediaId from
// that reply is sent as a Type 3 message. Returns 0 when the upload reply fails the test,
// otherwise 1 or 0 by the send reply.
int WebWxClient::SendImage(const std::string& to, const std::string& picture) {
  std::lock_guard<std::mutex> lock(mutex_);
  HttpSession http;
  UseService(http, service_, connections_);

  // The browser's pre-request; its outcome does not matter.
  http.Open("OPTIONS",
            "https://file." + service_.PrimaryWebHost + "/cgi-bin/mmwebwx-bin/webwxuploadmedia?f=json");
  http.SetHeadersWithDefaults("");
  http.Send();

  const std::string device_id = DeviceId();
  // Built once so the upload descriptor and the message carry the same device id.
  const std::string base_request = BaseRequestJson(s_, device_id);
  const double size = static_cast<double>(picture.size());
  JsonDoc descriptor;
  descriptor.SetNumber("UploadType", 2);
  descriptor.SetText("BaseRequest", base_request, true);
  descriptor.SetNumber("ClientMediaId", NumberOf(TimestampText()));
  // TotalLen and DataLen both equal the full size, with StartPos 0, so the whole picture goes in
  // one upload; a 2048-byte picture gives TotalLen 2048, StartPos 0, DataLen 2048.
  descriptor.SetNumber("TotalLen", size);
  descriptor.SetNumber("StartPos", 0);
  descriptor.SetNumber("DataLen", size);
  descriptor.SetNumber("MediaType", 4);
  descriptor.SetText("FromUserName", s_.UserName);
  descriptor.SetText("ToUserName", to);
  descriptor.SetText("FileMd5", Md5Hex(picture));

  // The form takes the pass ticket URL-decoded, while the send URL below uses s_.pass_ticket as
  // stored.
  const std::string form = UploadForm(picture, descriptor.ToJson(), s_.webwx_data_ticket,
                                      UrlDecode(s_.pass_ticket));
  // The upload goes to "file." plus the session's web host, while the pre-request above used the
  // configured primary host.
  http.Open("POST", "https://file." + s_.WebHost + "/cgi-bin/mmwebwx-bin/webwxuploadmedia?f=json");
  // Content-Length is the byte size of the whole form, and SendBytes sends those bytes unchanged.
  http.SetHeaders("Content-Type: multipart/form-data; boundary=" + std::string(kBoundary) +
                  "\r\nContent-Length: " + std::to_string(form.size()));
  http.SendBytes(form);
  const std::string upload_reply = http.ResponseTextUtf8();
  // A failed upload ends here, before any message is sent.
  if (!PassesReplyTest(upload_reply)) return 0;
  JsonDoc upload;
  upload.Parse(upload_reply);

  const std::string message_id = MessageId();
  JsonDoc msg;
  msg.SetNumber("Type", 3);
  // The MediaId from the upload reply names the picture in the message.
  msg.SetText("MediaId", upload.GetText("MediaId"));
  msg.SetText("FromUserName", s_.UserName);
  msg.SetText("ToUserName", to);
  msg.SetText("LocalID", message_id);
  msg.SetText("ClientMsgId", message_id);

  http.Open("POST", "https://" + s_.WebHost +
                        "/cgi-bin/mmwebwx-bin/webwxsendmsgimg?fun=async&f=json&pass_ticket=" +
                        s_.pass_ticket);
  http.SetHeadersWithDefaults("");
  http.SetCookie(s_.CookieJar);
  http.Send(MessageBody(base_request, msg));
  return PassesReplyTest(http.ResponseTextUtf8()) ? 1 : 0;
}

}  // namespace qunbot
