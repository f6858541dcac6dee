/*
 * Maps each connection state to its operator text and keeps the current state and reason under one
 * mutex.
 */
#include "robot/session/connection_state.h"

namespace qunbot {

std::string ConnectionStateText(ConnectionState state) {
  switch (state) {
    case ConnectionState::kNotLoggedIn: return "未登录";
    case ConnectionState::kWaitingForScan: return "等待扫码";
    case ConnectionState::kScanned: return "已扫码";
    case ConnectionState::kLoggedIn: return "已登录";
    case ConnectionState::kFailed: return "连接失败";
    case ConnectionState::kExpired: return "登录失效";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

bool ConnectionStatus::Set(ConnectionState state, const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Comparing both fields lets ReportConnection write a line when only the reason changed, and
  // skip it when nothing did.
  if (state == state_ && reason == reason_) return false;
  state_ = state;
  reason_ = reason;
  return true;
}

ConnectionState ConnectionStatus::State() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

std::string ConnectionStatus::Reason() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reason_;
}

}  // namespace qunbot
