/*
 * Cuts the service's join notice into the normal form, then into the inviter and the invitees,
 * using the text helpers' searches; the other functions read the normal form. Example:
 * `"A"邀请"B"加入了群聊` is cut to `A"邀请"B"加入了`, loses its quotes to give `A邀请B加入了`, and gains "群聊".
 */
#include "robot/rules/join_notice.h"

#include "net/text_helpers.h"

namespace qunbot {
namespace {

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = FindText(text, from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

std::string NormalizeJoinNotice(const std::string& content) {
  std::string notice = TextBetween(content, "\"", "群聊");
  ReplaceFirst(notice, "\"邀请\"", "邀请");
  ReplaceFirst(notice, "\"加入了", "加入了");
  return notice + "群聊";
}

std::string InviterOf(const std::string& notice) { return TextLeftOf(notice, "邀请"); }

std::string InviteeForRemoval(const std::string& notice) {
  return TextBetween(notice, "邀请", "加入了");
}

std::string InviteeForRecording(const std::string& notice) {
  return TextBetween(notice, "邀请", "加入了群聊");
}

bool NamesSeveralInvitees(const std::string& notice) {
  return ContainsText(notice, "、");
}

std::vector<std::string> InviteeList(const std::string& notice) {
  const std::string list = InviteeForRecording(notice);
  const std::string separator = "、";
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t at = FindText(list, separator, start);
    // When no separator is left, the rest is the last name. "A、、B" gives "A", "" and "B".
    names.push_back(list.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  return names;
}

}  // namespace qunbot
