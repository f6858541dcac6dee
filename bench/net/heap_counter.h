// A counting allocator for benchmarks: replaces the global operator new and delete of the program
// that includes this header (include it in exactly one source file of a benchmark program).
//
// Blocks allocated by a thread while its HeapCounting scope is open are counted: the peak of the
// counted bytes still allocated is the heap peak of what that thread did (its C++ allocations:
// malloc calls of C libraries such as OpenSSL are not seen). Blocks freed on any
// thread leave the count. Thread-safe.
#ifndef QUNBOT_BENCH_NET_HEAP_COUNTER_H_
#define QUNBOT_BENCH_NET_HEAP_COUNTER_H_

#include <atomic>
#include <cstdlib>
#include <new>

namespace qunbot::bench {

inline std::atomic<long long> heapNow{0};
inline std::atomic<long long> heapPeak{0};
inline thread_local bool heapCounting = false;

struct alignas(16) BlockHeader {
  size_t size;
  bool counted;
};

// Counts this thread's allocations from construction to destruction; PeakBytes() is the highest
// number of counted bytes allocated at once so far.
class HeapCounting {
 public:
  HeapCounting() : base_(heapNow.load()) {
    heapPeak = base_;
    heapCounting = true;
  }
  ~HeapCounting() { heapCounting = false; }
  long long PeakBytes() const { return heapPeak.load() - base_; }

 private:
  long long base_;
};

}  // namespace qunbot::bench

void* operator new(size_t size) {
  using namespace qunbot::bench;
  void* raw = std::malloc(size + sizeof(BlockHeader));
  if (raw == nullptr) throw std::bad_alloc();
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = size;
  header->counted = heapCounting;
  if (heapCounting) {
    const long long now = heapNow += static_cast<long long>(size);
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
  }
  return header + 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // the block came from malloc above
void operator delete(void* p) noexcept {
  using namespace qunbot::bench;
  if (p == nullptr) return;
  auto* header = static_cast<BlockHeader*>(p) - 1;
  if (header->counted) heapNow -= static_cast<long long>(header->size);
  std::free(header);
}
#pragma GCC diagnostic pop
void operator delete(void* p, size_t) noexcept { operator delete(p); }

#endif  // QUNBOT_BENCH_NET_HEAP_COUNTER_H_
