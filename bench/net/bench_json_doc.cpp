// JsonDoc against the JSON library alone, on a contact-list reply of 5,000 entries (about 3 MB).
//
// The reply is made here in the service's layout (pretty-printed, UTF-8, Chinese names). JsonDoc
// gets it as the client does, converted to local text; the plain parse gets the UTF-8 text.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "net/json_doc.h"
#include "net/text_helpers.h"

namespace {

constexpr int kEntries = 5000;
constexpr const char* kMembers[] = {"UserName", "NickName",   "HeadImgUrl", "ContactFlag",
                                    "RemarkName", "Signature", "Sex",       "VerifyFlag"};

std::string ContactListReply() {
  using qunbot::FromU8;
  std::string text = "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"MemberCount\": " +
                     std::to_string(kEntries) + ",\n\"MemberList\": [";
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    text += i == 0 ? "\n" : ",\n";
    text += "{\n\"Uin\": 0,\n\"UserName\": \"@" + std::string(32, static_cast<char>('a' + i % 26)) + n + "\",\n";
    text += "\"NickName\": \"" + FromU8(u8"群友昵称") + n + "\",\n";
    text += "\"HeadImgUrl\": \"/cgi-bin/mmwebwx-bin/webwxgeticon?seq=" + n +
            "&username=@" + std::string(32, 'b') + "&skey=@crypt_0123456789abcdef\",\n";
    text += "\"ContactFlag\": " + std::to_string(i % 4 == 0 ? 2051 : 3) + ",\n";
    text += "\"MemberCount\": 0,\n\"MemberList\": [],\n";
    text += "\"RemarkName\": \"" + (i % 3 == 0 ? FromU8(u8"备注") + n : std::string()) + "\",\n";
    text += "\"HideInputBarFlag\": 0,\n\"Sex\": " + std::to_string(i % 3) + ",\n";
    text += "\"Signature\": \"" + FromU8(u8"签名 \\\"引号\\\" 与表情<span class=\\\"emoji\\\">") +
            "\",\n";
    text += "\"VerifyFlag\": " + std::to_string(i % 7 == 0 ? 24 : 0) + ",\n";
    text += "\"OwnerUin\": 0,\n\"PYInitial\": \"QYNC\",\n\"PYQuanPin\": \"qunyounicheng" + n +
            "\",\n\"RemarkPYInitial\": \"\",\n\"RemarkPYQuanPin\": \"\",\n\"StarFriend\": 0,\n"
            "\"AttrStatus\": 233765,\n"
            "\"Province\": \"" + FromU8(u8"广东") + "\",\n\"City\": \"" + FromU8(u8"深圳") +
            "\",\n\"SnsFlag\": 17,\n\"DisplayName\": \"\",\n\"IsOwner\": 0\n}";
  }
  text += "]\n,\n\"Seq\": 0\n}";
  return text;
}

const std::string& Utf8Reply() {
  static const std::string text = ContactListReply();
  return text;
}

const std::string& LocalReply() {
  static const std::string text = qunbot::Utf8ToLocal(Utf8Reply());
  return text;
}

void BM_JsonDocParseAndReadAll(benchmark::State& state) {
  const std::string& reply = LocalReply();
  size_t bytesRead = 0;
  for (auto _ : state) {
    qunbot::JsonDoc doc;
    if (!doc.Parse(reply)) state.SkipWithError("parse failed");
    const int count = doc.Count("MemberList");
    for (int i = 0; i < count; ++i) {
      const std::string prefix = "MemberList[" + std::to_string(i) + "].";
      for (const char* member : kMembers) bytesRead += doc.GetText(prefix + member).size();
    }
    benchmark::DoNotOptimize(bytesRead);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
  state.counters["entries"] = kEntries;
  state.counters["reply_MB"] = reply.size() / 1e6;
}
BENCHMARK(BM_JsonDocParseAndReadAll)->Unit(benchmark::kMillisecond);

void BM_JsonDocParseOnly(benchmark::State& state) {
  const std::string& reply = LocalReply();
  for (auto _ : state) {
    qunbot::JsonDoc doc;
    benchmark::DoNotOptimize(doc.Parse(reply));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_JsonDocParseOnly)->Unit(benchmark::kMillisecond);

void BM_PlainLibraryParse(benchmark::State& state) {
  const std::string& reply = Utf8Reply();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(reply, nullptr, false);
    benchmark::DoNotOptimize(value.is_discarded());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_PlainLibraryParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
