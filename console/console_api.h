// ConsoleApi: the web console's JSON API over the robot (docs/console.md lists every call).
//
// Reads: the state a page shows (connection status and caption, the QR picture's presence, the
// three lists with their ticks, every setting with its control, its 配置.ini key, its kind and
// whether a group may have its own value, each group's own values, the blacklist, the details box,
// the open questions, whether operator commands are running), the log from a byte offset or its
// tail, the QR picture's bytes, the invitation chart as SVG, and the removal record.
// Changes, each one call of the robot that the window makes for the same gesture: a setting (or a
// group's own value of it), a tick, listing a group's members (the group list's double-click), a
// command of the member list's menu "菜单", the member search, a new login (the QR picture's click),
// the answer to a question, names taken off the blacklist. The moderation's calls live in
// console/moderation_api.h.
// A setting keeps the window's meaning and checks: a check box takes true or false, a one-line text
// box takes no line break, a multi-line box's lines end in "\r\n" as the window's do.
//
// Texts: every text shown leaves as UTF-8 through DisplayUtf8 (net/display_text.h) inside JSON;
// the settings' texts, which a page edits and sends back, leave through the plain codec so that
// they come back byte for byte; texts that come in are UTF-8 JSON strings, converted to local text.
// No service ticket or cookie is ever read here: the robot's model holds none. Replies: 200 with
// JSON; a request the API cannot take gets 4xx and {"error": "..."}.
//
// Threads: any (the robot's calls never wait). Chart waits on the caller's thread for the robot's
// operator worker, at most `timeoutMs`, and ends early when `stopping` is set.
#ifndef QUNBOT_CONSOLE_CONSOLE_API_H_
#define QUNBOT_CONSOLE_CONSOLE_API_H_

#include <atomic>
#include <string>

namespace qunbot {

class Robot;
class ConsoleEvents;

struct ApiReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

ApiReply ErrorReply(int status, const std::string& error);

class ConsoleApi {
 public:
  ConsoleApi(Robot& robot, ConsoleEvents& events);

  ApiReply State() const;
  // `since`: a byte offset of the log (the "next" of the last answer); empty: the tail.
  ApiReply Log(const std::string& since) const;
  ApiReply QrPicture() const;
  // The newest rows of `移除记录`, newest first; `limit`: how many (console/moderation_api.h).
  ApiReply Removals(const std::string& limit) const;
  // `group`: a group row's id, or "all" for every ticked group.
  ApiReply Chart(const std::string& group, const std::atomic<bool>& stopping, int timeoutMs) const;
  // A change: `action` is the path's last part ("setting", "tick", …), `body` its JSON.
  ApiReply Change(const std::string& action, const std::string& body);

 private:
  Robot& robot_;
  ConsoleEvents& events_;
};

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_CONSOLE_API_H_
