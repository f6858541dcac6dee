/*
 * Turns connection changes and service problems into the operator's words, for the status line and
 * the log.
 */
#include "robot/session/connection_report.h"

#include "robot/robot_context.h"

namespace qunbot {

void ReportConnection(RobotContext& context, ConnectionState state, const std::string& reason) {
  // An unchanged state and reason write nothing, so repeated reports of one failure give one log
  // line.
  if (!context.connection.Set(state, reason)) return;
  std::string text = "连接状态：" + ConnectionStateText(state);
  // E.g. kFailed with reason "超时" shows 连接状态：连接失败（超时）.
  if (!reason.empty()) text += "（" + reason + "）";
  context.model.SetStatus(text);
  context.model.Log(text + "\r\n");
}

std::string ProblemText(const ServiceProblem& problem) {
  using Kind = ServiceProblem::Kind;
  switch (problem.kind) {
    case Kind::kNone:
      return "没有得到答复";
    case Kind::kUnreachable:
      return "无法连接 " + problem.host + "：" + problem.detail;
    case Kind::kMalformed:
      return problem.host + " 的答复不完整或无法读取";
    case Kind::kRefused: {
      std::string text = "服务拒绝，代码 " + std::to_string(problem.code);
      if (!problem.detail.empty()) text += "：" + problem.detail;
      return text;
    }
    case Kind::kSessionRefused:
      return "服务答复 Ret " + std::to_string(problem.code) + "，本次登录已失效";
  }
  // Reached only for a kind outside the enumeration.
  return "";
}

std::string DescribeProblem(const std::string& what, const ServiceProblem& problem) {
  return what + "：" + ProblemText(problem);
}

}  // namespace qunbot
