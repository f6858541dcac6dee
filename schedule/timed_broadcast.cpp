#include "schedule/timed_broadcast.h"

#include <atomic>
#include <thread>

#include "robot/controls.h"
#include "robot/message_loop.h"
#include "robot/robot_context.h"
#include "robot/rule_env.h"
#include "robot/webwx_chat_service.h"
#include "robot/worker.h"

namespace qunbot {
namespace {

std::atomic<bool> broadcastRunning{false};

void SendToGroup(const RuleEnv& env, const std::string& group) {
  if (env.SendPicture(group, env.Text(controls::kBroadcastPicture))) {
    env.Balloon("邀请人上限提示", "发送图片成功", 1);
    env.Log("发送图片成功\r\n");
  } else {
    env.Balloon("邀请人上限提示", "发送图片失败", 2);
    env.Log("发送图片失败\r\n");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (env.service.SendText(env.Text(controls::kBroadcastText), group) == 1) {
    env.Log("发送问候语成功\r\n");
    env.Balloon("邀请人上限提示", "发送问候语成功", 1);
  } else {
    env.Log("发送问候语失败\r\n");
    env.Balloon("邀请人上限提示", "发送问候语失败", 2);
  }
}

// Sends to every ticked group; the loop is stopped by the caller.
void Broadcast(RobotContext& context, ChatService& service) {
  RuleEnv env{context, service};
  WindowPort& window = env.window();
  const int rows = window.RowCount(controls::kGroupList);
  for (int row = 0; row < rows; ++row) {
    if (!window.IsRowTicked(controls::kGroupList, row)) continue;
    SendToGroup(env, window.CellText(controls::kGroupList, row, controls::kGroupUserName));
  }
}

bool StartGuarded(std::function<void()> run) {
  bool expected = false;
  if (!broadcastRunning.compare_exchange_strong(expected, true)) return false;
  StartWorker([run = std::move(run)] {
    run();
    broadcastRunning = false;
  });
  return true;
}

}  // namespace

void RunTimedBroadcast(RobotContext& context) {
  const bool loopWasRunning = StopMessageLoopReporting(context);
  WebWxChatService service(*context.client);
  Broadcast(context, service);
  if (loopWasRunning) StartMessageLoop(context);  // not once the program is ending
}

void RunTimedBroadcast(RobotContext& context, ChatService& service) {
  const bool loopWasRunning = StopMessageLoopReporting(context);
  Broadcast(context, service);
  if (loopWasRunning) StartMessageLoop(context, service);
}

bool StartTimedBroadcast(RobotContext& context) {
  return StartGuarded([&context] { RunTimedBroadcast(context); });
}

bool StartTimedBroadcast(RobotContext& context, ChatService& service) {
  return StartGuarded([&context, &service] { RunTimedBroadcast(context, service); });
}

bool TimedBroadcastRunning() { return broadcastRunning; }

}  // namespace qunbot
