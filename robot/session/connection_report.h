// Telling the operator about the connection: the state in the status line and in the log, each
// change once, with its reason.
//
// Threads: any. No failure modes.
#ifndef QUNBOT_ROBOT_SESSION_CONNECTION_REPORT_H_
#define QUNBOT_ROBOT_SESSION_CONNECTION_REPORT_H_

#include <string>

#include "robot/session/connection_state.h"
#include "webwx/service_problem.h"

namespace qunbot {

struct RobotContext;

// Records the state; when state or reason changed, the status line (`标签_连接状态`) shows
// "连接状态：" + state (+ "（" + reason + "）") and the log gets the same as a line.
void ReportConnection(RobotContext& context, ConnectionState state, const std::string& reason = "");

// The operator's words for what went wrong:
//   "无法连接 " + host + "：" + the transport's reason
//   host + " 的答复不完整或无法读取"
//   "服务拒绝，代码 " + code [+ "：" + the service's message]
//   "服务答复 Ret " + code + "，本次登录已失效"
std::string ProblemText(const ServiceProblem& problem);
// What was being done ("获取二维码", "登录", …), "：", and ProblemText.
std::string DescribeProblem(const std::string& what, const ServiceProblem& problem);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_CONNECTION_REPORT_H_
