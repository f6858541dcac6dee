// The text codec's first use in a fresh process: what the window thread pays at program start.
//
// Each run is a child process of its own (forked before anything touched the codec) that times
//   - the first LocalToUtf16 of a short setting name (the GB18030 tables' first use),
//   - then the first LocalToCp936 of it (the code page 936 table's first use),
//   - then the same LocalToUtf16 again (the steady cost, for scale),
// and counts the C++ heap those first calls allocate and the resident memory they touch. The
// figures printed are the median and the lowest of the runs.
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
  return 0;
}
