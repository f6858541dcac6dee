// The robot's connection to the service as the operator sees it, and the one place that holds it.
//
//   未登录    no login under way (the start, before the first code is shown)
//   等待扫码  a QR code is shown and polled
//   已扫码    the phone has scanned it; waiting for the confirmation
//   已登录    the service granted the session; the robot works
//   连接失败  the service cannot be reached, refused the login or answered what cannot be read;
//             the robot retries with growing waits
//   登录失效  the service no longer accepts the session (Ret 1101 / 1102); a new login is needed
//
// ConnectionStatus keeps the state and its reason (local text). Threads: any; one mutex guards
// both fields. No failure modes.
#ifndef QUNBOT_ROBOT_SESSION_CONNECTION_STATE_H_
#define QUNBOT_ROBOT_SESSION_CONNECTION_STATE_H_

#include <mutex>
#include <string>

namespace qunbot {

enum class ConnectionState { kNotLoggedIn, kWaitingForScan, kScanned, kLoggedIn, kFailed, kExpired };

// "未登录", "等待扫码", …
std::string ConnectionStateText(ConnectionState state);

class ConnectionStatus {
 public:
  // Replaces state and reason; true when either changed.
  bool Set(ConnectionState state, const std::string& reason);
  ConnectionState State() const;
  std::string Reason() const;

 private:
  mutable std::mutex mutex_;
  ConnectionState state_ = ConnectionState::kNotLoggedIn;  // guarded by mutex_
  std::string reason_;                                     // guarded by mutex_
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_CONNECTION_STATE_H_
