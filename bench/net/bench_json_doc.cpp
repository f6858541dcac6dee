// JsonDoc beside simdjson alone, on a contact-list reply of 5,000 entries (about 3 MB).
//
// The reply is made here in the service's layout (pretty-printed, UTF-8, Chinese and Korean names).
// Each reads the 8 members of every entry (40,000 reads):
//   - simdjson DOM alone: parse, walk the list once, look each member up, convert nothing;
//   - JsonDoc as the client reads: ParseUtf8, Elements once, GetText by member name (each value
//     converted to local text);
//   - JsonDoc by indexed paths ("MemberList[i].NickName"), the form the readers no longer use: each
//     index step walks the list from its start.
// Run by hand: build/bin/bench_json_doc (never part of ctest).
#include <benchmark/benchmark.h>
#include <simdjson.h>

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
    text += "\"NickName\": \"" + FromU8(i % 5 == 0 ? u8"김민수" : u8"群友昵称") + n + "\",\n";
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

const std::string& Reply() {
  static const std::string text = [] {
    std::string reply = ContactListReply();
    reply.reserve(reply.size() + simdjson::SIMDJSON_PADDING);  // as HttpSession keeps a body
    return reply;
  }();
  return text;
}

void Report(benchmark::State& state, size_t read) {
  benchmark::DoNotOptimize(read);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Reply().size()));
  state.counters["entries"] = kEntries;
  state.counters["reply_MB"] = static_cast<double>(Reply().size()) / 1e6;
}

void BM_SimdjsonDomAlone(benchmark::State& state) {
  size_t read = 0;
  for (auto _ : state) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(Reply()).get(root)) state.SkipWithError("parse failed");
    simdjson::dom::array list;
    if (root["MemberList"].get(list)) state.SkipWithError("no list");
    for (simdjson::dom::element entry : list) {
      for (const char* member : kMembers) {
        simdjson::dom::element value;
        if (entry[member].get(value)) continue;
        std::string_view text;
        read += value.get_string().get(text) ? 1 : text.size();
      }
    }
  }
  Report(state, read);
}
BENCHMARK(BM_SimdjsonDomAlone)->Unit(benchmark::kMillisecond);

void BM_JsonDocByElements(benchmark::State& state) {
  size_t read = 0;
  for (auto _ : state) {
    qunbot::JsonDoc doc;
    if (!doc.ParseUtf8(Reply())) state.SkipWithError("parse failed");
    for (const qunbot::JsonNode& entry : doc.Elements("MemberList")) {
      for (const char* member : kMembers) read += entry.GetText(member).size();
    }
  }
  Report(state, read);
}
BENCHMARK(BM_JsonDocByElements)->Unit(benchmark::kMillisecond);

void BM_JsonDocParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    qunbot::JsonDoc doc;
    benchmark::DoNotOptimize(doc.ParseUtf8(Reply()));
  }
  Report(state, 0);
}
BENCHMARK(BM_JsonDocParseOnly)->Unit(benchmark::kMillisecond);

void BM_JsonDocByIndexedPaths(benchmark::State& state) {
  size_t read = 0;
  for (auto _ : state) {
    qunbot::JsonDoc doc;
    if (!doc.ParseUtf8(Reply())) state.SkipWithError("parse failed");
    const int count = doc.Count("MemberList");
    for (int i = 0; i < count; ++i) {
      const std::string prefix = "MemberList[" + std::to_string(i) + "].";
      for (const char* member : kMembers) read += doc.GetText(prefix + member).size();
    }
  }
  Report(state, read);
}
BENCHMARK(BM_JsonDocByIndexedPaths)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
