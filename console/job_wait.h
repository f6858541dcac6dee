// WaitForJob: a console handler waits for a job it gave the robot's operator worker (a chart, a
// ranking), which answers through a callback. The result is kept in a shared record, so a job
// that ends after the handler gave up writes into memory nobody else uses.
//
// The handler's thread waits, never the robot's. Gives nullopt when `stopping` is set or
// `timeoutMs` pass first.
#ifndef QUNBOT_CONSOLE_JOB_WAIT_H_
#define QUNBOT_CONSOLE_JOB_WAIT_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qunbot {

template <typename T>
std::optional<T> WaitForJob(const std::function<void(std::function<void(T)>)>& start,
                            const std::atomic<bool>& stopping, int timeoutMs) {
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> result;
  };
  auto wait = std::make_shared<Wait>();
  start([wait](T result) {
    std::lock_guard<std::mutex> lock(wait->mutex);
    wait->result = std::move(result);
    wait->done.notify_all();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(wait->mutex);
  while (!wait->result) {
    if (stopping || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    wait->done.wait_for(lock, std::chrono::milliseconds(100));
  }
  return std::move(wait->result);
}

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_JOB_WAIT_H_
