// The text codec's first use in a fresh process: what the window thread pays at program start.
//
// Each run is a child process of its own (forked before anything touched the codec) that times
//   - the first LocalToUtf16 of a short setting name (the GB18030 tables' first use),
//   - then the first LocalToCp936 of it (the code page 936 table's first use),
//   - then the same LocalToUtf16 again (the steady cost, for scale),
// and counts the C++ heap those first calls allocate and the resident memory they touch. The
// figures printed are the median and the lowest of the runs. Then, in this process, the steady
// speed of the conversions that read the tables (the window's, the database's and the network's
// paths) on 4 MB of mixed text, best of 5, so that a change to the tables' form shows its cost.
// Run by hand: build/bin/codec_first_use [runs] (never part of ctest).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/net/heap_counter.h"
#include "bench/resident_memory.h"
#include "net/local_text_codec.h"

namespace {

struct Figures {
  double firstUtf16Us = 0;
  double firstCp936Us = 0;
  double warmUtf16Us = 0;
  long long heapBytes = 0;
  long residentKb = 0;
};

double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// In the child: the three calls on a setting name in local text ("群发设置" and a digit), bytes
// written out so that the figure does not depend on the compiler's character set.
Figures MeasureOnce() {
  const std::string name = "\xC8\xBA\xB7\xA2\xC9\xE8\xD6\xC3" "1";
  Figures f;
  const long residentBefore = qunbot::bench::ResidentKb();
  qunbot::bench::HeapCounting counting;
  auto start = std::chrono::steady_clock::now();
  const std::u16string utf16 = qunbot::LocalToUtf16(name);
  f.firstUtf16Us = MicrosecondsSince(start);
  start = std::chrono::steady_clock::now();
  const std::string cp936 = qunbot::LocalToCp936(name);
  f.firstCp936Us = MicrosecondsSince(start);
  f.heapBytes = counting.PeakBytes();
  f.residentKb = qunbot::bench::ResidentKb() - residentBefore;
  start = std::chrono::steady_clock::now();
  const std::u16string again = qunbot::LocalToUtf16(name);
  f.warmUtf16Us = MicrosecondsSince(start);
  if (utf16.size() != 5 || again != utf16 || cp936 != name) std::abort();
  return f;
}

Figures MeasureInChild() {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const Figures f = MeasureOnce();
    const bool written = write(fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  Figures f;
  if (read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) std::abort();
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return f;
}

template <typename Field>
void Print(const char* what, const char* unit, const std::vector<Figures>& runs, Field field) {
  std::vector<double> values;
  for (const Figures& f : runs) values.push_back(static_cast<double>(field(f)));
  std::sort(values.begin(), values.end());
  std::printf("%-40s median %10.1f %s, lowest %10.1f %s\n", what, values[values.size() / 2], unit,
              values.front(), unit);
}

// Mixed local text: ASCII, GBK characters, Korean and emoji (four-byte sequences), about 4 MB.
std::string MixedLocalText() {
  const std::string piece = qunbot::Utf8ToLocal(qunbot::FromU8(
      u8"Group 群发设置 member 张三丰 joined; 김민수 said 你好 \U0001F600 at 12:30. "));
  std::string text;
  while (text.size() < (4u << 20)) text += piece;
  return text;
}

// Best of 5 runs of `convert` over `bytes` bytes, in MB/s.
template <typename Convert>
void PrintSpeed(const char* what, size_t bytes, Convert convert) {
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    convert();
    best = std::min(best, MicrosecondsSince(start));
  }
  std::printf("%-40s %8.0f MB/s\n", what, static_cast<double>(bytes) / best);
}

void PrintSteadySpeeds() {
  const std::string local = MixedLocalText();
  const std::string utf8 = qunbot::LocalToUtf8(local);
  const std::u16string utf16 = qunbot::LocalToUtf16(local);
  std::string utf16le(utf16.size() * 2, '\0');
  for (size_t i = 0; i < utf16.size(); ++i) {
    utf16le[2 * i] = static_cast<char>(utf16[i] & 0xFF);
    utf16le[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
  }
  std::string out(utf16.size() * 4 + 1, '\0');
  size_t sink = 0;
  std::printf("Steady speed on %.1f MB of mixed local text (local bytes per second):\n",
              static_cast<double>(local.size()) / 1e6);
  PrintSpeed("LocalToUtf16", local.size(), [&] { sink += qunbot::LocalToUtf16(local).size(); });
  PrintSpeed("Utf16ToLocal", local.size(), [&] { sink += qunbot::Utf16ToLocal(utf16).size(); });
  PrintSpeed("PutUtf16LeAsLocal", local.size(), [&] {
    sink += static_cast<size_t>(
        qunbot::PutUtf16LeAsLocal(reinterpret_cast<const unsigned char*>(utf16le.data()),
                                  utf16.size(), out.data()) - out.data());
  });
  PrintSpeed("Utf16UnitWriter", local.size(), [&] {
    qunbot::Utf16UnitWriter writer;
    char* at = out.data();
    for (char16_t unit : utf16) at = writer.Put(unit, at);
    sink += static_cast<size_t>(writer.Finish(at) - out.data());
  });
  PrintSpeed("Utf8ToLocal", local.size(), [&] { sink += qunbot::Utf8ToLocal(utf8).size(); });
  PrintSpeed("LocalToUtf8", local.size(), [&] { sink += qunbot::LocalToUtf8(local).size(); });
  PrintSpeed("LocalToCp936", local.size(), [&] { sink += qunbot::LocalToCp936(local).size(); });
  PrintSpeed("Cp936Length", local.size(), [&] { sink += qunbot::Cp936Length(local); });
  if (sink == 0) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  std::vector<Figures> figures;
  for (int i = 0; i < runs; ++i) figures.push_back(MeasureInChild());
  std::printf("Codec first use, %d fresh processes:\n", runs);
  Print("first LocalToUtf16", "us", figures, [](const Figures& f) { return f.firstUtf16Us; });
  Print("first LocalToCp936 (after it)", "us", figures,
        [](const Figures& f) { return f.firstCp936Us; });
  Print("LocalToUtf16 again", "us", figures, [](const Figures& f) { return f.warmUtf16Us; });
  Print("heap allocated by the first calls", "kB", figures,
        [](const Figures& f) { return f.heapBytes / 1000.0; });
  Print("resident memory touched by them", "kB", figures,
        [](const Figures& f) { return f.residentKb; });
  PrintSteadySpeeds();
  return 0;
}
