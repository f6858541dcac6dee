#include "webwx/sync_check_sender.h"
namespace qunbot {
SyncCheckSender::~SyncCheckSender() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}
bool SyncCheckSender::Post(PreparedRequest request) { return false; }
void SyncCheckSender::WaitIdle() {}
void SyncCheckSender::Run() {}
}  // namespace qunbot
