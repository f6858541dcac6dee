/*
 * Changed bumps a change count under mutex_ and wakes the writer's thread, which waits out
 * kSettleMs and then, holding saveMutex_, clears the pending mark and saves what `collect_`
 * returns. A successful Save raises savedUpTo_ to the count taken with the content and wakes
 * WaitSaved. SaveNow and Run both take saveMutex_ before mutex_, so a save and a call to SaveNow
 * never write the file at once.
 */
#include "robot/files/settings_writer.h"

#include <algorithm>
#include <thread>  // brings the clocks; <chrono> itself does not build with GBK literals

#include "robot/state/robot_model.h"

namespace qunbot {

SettingsWriter::SettingsWriter(std::filesystem::path runDir, Clock& clock, RobotModel& model,
                               Collect collect)
    : runDir_(std::move(runDir)), clock_(clock), model_(model), collect_(std::move(collect)) {}

SettingsWriter::~SettingsWriter() { Stop(); }

void SettingsWriter::Start() {
  if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void SettingsWriter::Changed() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = true;
    ++changes_;
  }
  wake_.notify_all();
}

uint64_t SettingsWriter::TakePending() {
  pending_ = false;  // a change from now on is saved again
  // Any change counted up to here is one the content taken right after will include.
  return changes_;
}

bool SettingsWriter::WaitSaved(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Only changes marked before the call count: with changes_ at 5, a save taken with upTo 5 ends
  // the wait even if change 6 arrives meanwhile.
  const uint64_t target = changes_;
  return wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return savedUpTo_ >= target; });
}

void SettingsWriter::RetryIfBehind() {
  bool behind;
  {
    std::lock_guard<std::mutex> save(saveMutex_);
    behind = !failing_.empty();
  }
  if (behind) Changed();
}

std::string SettingsWriter::SaveNow() {
  std::lock_guard<std::mutex> save(saveMutex_);
  uint64_t upTo;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    upTo = TakePending();
  }
  return Save(true, upTo);
}

void SettingsWriter::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void SettingsWriter::Run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Returns false only when a stop is requested while nothing is pending.
      if (!wake_.wait(lock, stop, [this] { return pending_; })) return;
    }
    if (!clock_.WaitFor(stop, kSettleMs)) return;  // SaveNow at the close writes what is left
    std::lock_guard<std::mutex> save(saveMutex_);
    uint64_t upTo;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      upTo = TakePending();
    }
    Save(false, upTo);
  }
}

std::string SettingsWriter::Save(bool always, uint64_t upTo) {
  const SettingsContent content = collect_();
  const std::string reason =
      !always && saved_ && *saved_ == content ? "" : SaveSettingsFile(runDir_, content);
  if (reason.empty()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Saves run one at a time, and max keeps the count from ever moving back.
      savedUpTo_ = std::max(savedUpTo_, upTo);
    }
    wake_.notify_all();
    // Set only on success, so after a failure the next save is compared with what the file really
    // holds.
    saved_ = content;
    if (!failing_.empty()) model_.Log("配置.ini 已保存，之前未能保存的改动已写入\r\n");
    failing_.clear();
    return "";
  }
  // The same reason twice in a row logs once; a new reason logs and shows the balloon again.
  if (reason != failing_) {
    const std::string text =
        "配置.ini 保存失败（" + reason + "），原文件未改动；改动仍在窗口中，下次改动时和每分钟再试";
    model_.Log(text + "\r\n");
    model_.Balloon("保存设置失败", text, 2);
  }
  // A non-empty reason makes RetryIfBehind mark a change.
  failing_ = reason;
  return reason;
}

}  // namespace qunbot
