#include "schedule/session_refresh.h"

#include <atomic>
#include <ctime>
#include <mutex>

#include "net/text_helpers.h"
#include "robot/robot_context.h"
#include "robot/webwx_chat_service.h"
#include "robot/worker.h"
#include "schedule/date_time_format.h"

namespace qunbot {
namespace {

std::mutex referenceMutex;
int referenceMinute = -1;  // guarded by referenceMutex; -1 until set
std::atomic<bool> refreshRunning{false};

}  // namespace

int RefreshElapsedMinutes(int a, int b) { return a < 56 ? b - a : b + 60 - a; }

int MinuteOfStamp(const std::string& style0Text) {
  const std::string digits = TextBetween(style0Text, "时", "分");
  if (digits.size() != 2 || digits[0] < '0' || digits[0] > '9' || digits[1] < '0' ||
      digits[1] > '9') {
    return -1;
  }
  return (digits[0] - '0') * 10 + (digits[1] - '0');
}

bool RefreshSession(RobotContext& context, ChatService& service, int currentMinute) {
  if (currentMinute < 0 || context.ownUserName.Get().empty()) return false;
  {
    std::lock_guard<std::mutex> lock(referenceMutex);
    if (referenceMinute < 0) {
      referenceMinute = currentMinute;
      return false;
    }
    if (RefreshElapsedMinutes(referenceMinute, currentMinute) <= 2) return false;
  }
  const std::string userName = service.InitSessionUserName();
  if (userName.empty()) return false;
  context.ownUserName.Set(userName);
  std::lock_guard<std::mutex> lock(referenceMutex);
  referenceMinute = currentMinute;
  return true;
}

void RefreshSession(RobotContext& context) {
  WebWxChatService service(*context.client);
  RefreshSession(context, service, MinuteOfStamp(FormatDateTime(std::time(nullptr), 0, 0)));
}

void ResetSessionRefresh() {
  std::lock_guard<std::mutex> lock(referenceMutex);
  referenceMinute = -1;
}

bool StartSessionRefresh(RobotContext& context) {
  bool expected = false;
  if (!refreshRunning.compare_exchange_strong(expected, true)) return false;
  StartWorker([&context] {
    RefreshSession(context);
    refreshRunning = false;
  });
  return true;
}

}  // namespace qunbot
