// JsonDoc beside simdjson alone, on a contact-list reply of 5,000 entries (about 3 MB).
//
// The reply is made here in the service's layout (pretty-printed, UTF-8, Chinese and Korean names).
// Each reads the 8 members of every entry (40,000 reads):
//   - simdjson DOM alone: parse, walk the list once, look each member up, convert nothing;
//   - JsonDoc as the client reads: ParseUtf8, Elements once, GetText by member name (each value
//     converted to local text);
//   - JsonDoc by indexed paths ("MemberList[i].NickName"), the form the readers no longer use: each
//     index step walks the list from its start.
// Before the benchmarks it prints the memory of parsing an init reply of 203 groups of 50 members,
// the way replies are parsed now (JsonDoc::ParseUtf8 on the body) and the way they were parsed
// before (the body copied, converted to code page 936 text and back to UTF-8, then an
// nlohmann-json tree): the heap peak (C++ allocations counted) and the resident memory it touched
// (peak resident set growth), each measured in a child process of its own.
// Run by hand: build/bin/bench_json_doc (never part of ctest).
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/net/heap_counter.h"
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

// An init reply in the service's layout: the account, the sync key and 203 groups with members.
std::string InitReply() {
  using qunbot::FromU8;
  std::string text =
      "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"Count\": "
      "203,\n\"ContactList\": [";
  for (int g = 0; g < 203; ++g) {
    text += g == 0 ? "\n{\n" : ",\n{\n";
    text += "\"UserName\": \"@@" + std::string(64, 'a' + g % 26) + "\",\n\"NickName\": \"" +
            FromU8(u8"群") + std::to_string(g) +
            "\",\n\"HeadImgUrl\": \"/cgi-bin/mmwebwx-bin/webwxgetheadimg?seq=" + std::to_string(g) +
            "\",\n\"MemberCount\": 50,\n\"MemberList\": [";
    for (int m = 0; m < 50; ++m) {
      text += m == 0 ? "{\n" : ",{\n";
      text += "\"Uin\": 0,\n\"UserName\": \"@" + std::string(32, 'b' + m % 20) + std::to_string(m) +
              "\",\n\"NickName\": \"" + FromU8(u8"群友") + std::to_string(g * 100 + m) +
              "\",\n\"AttrStatus\": 2147584,\n\"PYInitial\": \"\",\n\"PYQuanPin\": \"\",\n"
              "\"RemarkPYInitial\": \"\",\n\"RemarkPYQuanPin\": \"\",\n\"MemberStatus\": 0,\n"
              "\"DisplayName\": \"\",\n\"KeyWord\": \"\"\n}";
    }
    text +=
        "],\n\"RemarkName\": \"\",\n\"Sex\": 0,\n\"Signature\": \"\",\n\"VerifyFlag\": 0,\n"
        "\"OwnerUin\": 0,\n\"Statues\": 1,\n\"AttrStatus\": 0,\n\"Province\": \"\",\n\"City\": "
        "\"\",\n"
        "\"ChatRoomId\": 0\n}";
  }
  text +=
      "],\n\"SyncKey\": {\n\"Count\": 2,\n\"List\": [{\n\"Key\": 1,\n\"Val\": 650\n},{\n\"Key\": "
      "2,\n"
      "\"Val\": 651\n}]\n}\n,\n\"User\": {\n\"UserName\": \"@me\",\n\"NickName\": \"me\"\n}\n,\n"
      "\"ClientVersion\": 637927472\n}";
  text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  return text;
}

long long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  }
  return 0;
}

// Runs `parse` in a child process; prints its heap peak and the resident memory it touched.
void MeasureInChild(const char* what, const std::string& reply,
                    const std::function<bool()>& parse) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak resident size starts from now
    const long long residentBefore = StatusKb("VmRSS:");
    long long peak = 0;
    bool ok = false;
    {
      qunbot::bench::HeapCounting counting;
      ok = parse();
      peak = counting.PeakBytes();
    }
    std::printf("%-50s heap peak %6.1f MB, resident touched %6.1f MB%s\n", what, peak / 1e6,
                (StatusKb("VmHWM:") - residentBefore) / 1e3, ok ? "" : " (parse FAILED)");
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

void PrintInitReplyMemory() {
  const std::string reply = InitReply();
  std::printf("Init reply of 203 groups x 50 members: %.2f MB\n", reply.size() / 1e6);
  MeasureInChild("JsonDoc::ParseUtf8 on the body (now)", reply, [&] {
    qunbot::JsonDoc doc;
    return doc.ParseUtf8(reply) && doc.Count("ContactList") == 203;
  });
  MeasureInChild("copy, to local text and back, nlohmann (before)", reply, [&] {
    const std::string body = reply;  // the body was handed out as a copy
    const std::string local = qunbot::Utf8BytesToLocal(body);
    const std::string utf8 = qunbot::LocalToUtf8(local);
    const auto tree = nlohmann::ordered_json::parse(utf8, nullptr, false);
    return !tree.is_discarded() && tree["ContactList"].size() == 203;
  });
}

}  // namespace

int main(int argc, char** argv) {
  PrintInitReplyMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
