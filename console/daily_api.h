// The operator's daily work in the web console's API (docs/console.md):
//
//   GET  /api/answers          {"answers": [{"id", "question", "answer"}] (the rows of `智能回复` in
//                                table order), "unanswered": [{"time", "group", "question"}]
//                                (questions to the robot that found no answer, newest first)}
//   POST /api/answers          {"question", "answer"} adds a row; with "id" changes that row (it
//                                moves to the end of the table); {"id", "delete": true} deletes it.
//                                A question written as a pattern ("re:…", "*…*") must be a valid
//                                one; a text too long for its column is refused, nothing written.
//   GET  /api/schedules        {"schedules": [{"id", "days", "time", "groups", "picture", "text",
//                                "on"}]}
//   POST /api/schedules        {"days", "time", "groups", "picture", "text", "on"} adds one; with
//                                "id" changes it; {"id", "delete": true} deletes it. A bad day or
//                                time: 400 with the reason, nothing changed.
//   GET  /api/friend-requests  {"requests": [{"id", "name", "text", "time"}]}, oldest first
//   POST /api/friend-requests  {"id", "accept": true|false}: accepts (the greeting follows) or
//                                ignores it
//   GET  /api/backup           {"time", "keepDays", "copies": [file names, newest first]}
//   POST /api/backup           {"time", "keepDays"} changes the settings; {"now": true} makes a
//                                copy now
// Every POST answers what the matching GET answers, after the change. Texts the operator edits
// (questions, answers, schedule texts) leave through the plain codec and come back byte for byte;
// names and the texts of others leave as a view shows them (DisplayLineUtf8).
//
// Threads: any (answers are read and written under the store's lock; nothing waits for a worker).
#ifndef QUNBOT_CONSOLE_DAILY_API_H_
#define QUNBOT_CONSOLE_DAILY_API_H_

#include <functional>
#include <string>
#include <vector>

#include "console/console_api.h"

namespace qunbot {

class Robot;

struct DailyRoute {
  const char* path;
  // `method` "GET" (or "HEAD") or "POST"; `body` the POST's JSON.
  std::function<ApiReply(const std::string& method, const std::string& body)> answer;
};

// The routes above, over `robot` (which must outlive them). GET is a read, POST a change.
std::vector<DailyRoute> DailyRoutes(Robot& robot);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_DAILY_API_H_
