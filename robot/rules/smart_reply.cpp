/*
 * Answers a question addressed to the robot from the stored replies. FindStoredAnswer cuts out the
 * question and walks the replies until one matches; SmartReply sends it or keeps the question as
 * unanswered.
 */
#include "robot/rules/smart_reply.h"

#include "net/text_helpers.h"
#include "storage/invitation_store.h"

namespace qunbot {

bool IsPatternQuestion(const std::string& question) {
  return question.starts_with("re:") || ContainsText(question, "*");
}

std::string FindStoredAnswer(InvitationStore& store, const std::string& content,
                             const std::string& ownNickName, QuestionPatterns& patterns) {
  const std::string question = TextRightOf(content, "@" + ownNickName + "?");
  std::string answer;
  store.ForEachReply([&](const std::string& q, const std::string& a) {
    // A pattern question holding "\r\n" is compared byte for byte instead of as a pattern.
    const bool matches = IsPatternQuestion(q) && !ContainsText(q, "\r\n")
                             ? patterns.For(q)->Match(question).has_value()
                             : q == question;
    if (!matches) return true;
    answer = a;
    // Returning false ends the walk at the first match; true goes on to the next row.
    return false;
  });
  return answer;
}

void SmartReply(const RuleEnv& env, const GroupMessage& message) {
  const std::string answer = FindStoredAnswer(env.store(), message.content, env.state.ownNickName,
                                              env.context.questionPatterns);
  // An empty answer, whether nothing matched or the matching row's answer is empty, keeps the
  // question with its time and group.
  if (answer.empty()) {
    const std::string question = TextRightOf(message.content, "@" + env.state.ownNickName + "?");
    env.context.unanswered.Add({NowText(), message.groupName, question});
    return;
  }
  if (env.service.SendText(answer, message.group) == 1) {
    env.Log("智能回复成功\r\n");
    env.Balloon("智能回复", "智能回复成功", 1);
  } else {
    env.Log("智能回复失败\r\n");
    env.Balloon("智能回复", "智能回复失败", 2);
  }
}

}  // namespace qunbot
