/*
 * Serves the console's four daily-work routes. For each route, GET builds a JSON view of one part
 * of the robot's state. POST parses the body as a JSON object, checks each member, converts UTF-8
 * to local text, applies the change through the store, the daily work keeper or the robot, and
 * then answers with the same view that GET gives. Route binds one read function and one change
 * function into a DailyRoute, so a POST ends either in an error reply or in that read. Reasons the
 * robot gives in local text are converted to UTF-8 before they leave.
 */
#include "console/daily_api.h"

#include <algorithm>
#include <filesystem>

#include "console/api_json.h"
#include "net/display_text.h"
#include "net/local_text_codec.h"
#include "robot/daily/daily_backup.h"
#include "robot/daily/daily_work_keeper.h"
#include "robot/moderation/keyword_patterns.h"
#include "robot/robot.h"
#include "robot/rules/smart_reply.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

using T = Json::value_t;

// A refusal in the operator's words (local text).
ApiReply Refused(int status, const std::string& localReason) {
  // Reasons from the store and the daily work keeper are local text, and the reply must carry
  // UTF-8.
  return ErrorReply(status, LocalToUtf8(localReason));
}

// Line ends as the window's multi-line boxes keep them: "\r\n" each.
std::string WindowLines(const std::string& text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A "\r\n" pair counts as one line end and a lone "\r" or "\n" becomes "\r\n", so
      // "a\nb\rc\r\nd" gives "a\r\nb\r\nc\r\nd".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines += "\r\n";
    } else {
      lines += text[i];
    }
  }
  return lines;
}

// The body as a JSON object; nullopt (`reply` set) when it is none.
std::optional<Json> Body(const std::string& text, ApiReply* reply) {
  // An empty body counts as an empty object, so a POST without a body reaches the change function
  // and fails on its first missing member. Parsing with exceptions off gives a discarded value for
  // bad JSON instead of throwing.
  Json body = text.empty() ? Json::object() : Json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    *reply = ErrorReply(400, "the body is not a JSON object");
    return std::nullopt;
  }
  return body;
}

// Only a JSON true counts: "delete": false or "delete": 1 goes on to the add-or-change path.
bool IsDelete(const Json& body) { return body.contains("delete") && body["delete"] == true; }

// --- Answers ---

ApiReply AnswersReply(Robot& robot) {
  std::vector<ReplyRow> rows;
  std::string why;
  // When the store cannot list its rows, the answer is 503 with the store's reason, and no
  // unanswered list is sent.
  if (!robot.Context().store->ListReplies(&rows, &why)) return Refused(503, why);
  Json answers = Json::array();
  for (const ReplyRow& row : rows) {
    answers.push_back({{"id", row.id},
                       {"question", LocalToUtf8(row.question)},
                       {"answer", LocalToUtf8(row.answer)}});
  }
  Json unanswered = Json::array();
  for (const UnansweredQuestion& q : robot.Context().unanswered.List()) {
    unanswered.push_back({{"time", DisplayLineUtf8(q.time)},
                          {"group", DisplayLineUtf8(q.group)},
                          {"question", LocalToUtf8(q.question)}});
  }
  return {200, Dump({{"answers", std::move(answers)}, {"unanswered", std::move(unanswered)}})};
}

// "" when the question can be stored, else why not.
std::string CheckQuestion(const std::string& question) {
  if (question.empty()) return "问题不能是空的";
  // A question not written as a pattern is stored as it is, with no further check.
  if (!IsPatternQuestion(question)) return "";
  // This returns before KeywordPatterns is built, so a pattern-like question with a line break is
  // never checked for problems.
  if (question.find_first_of("\r\n") != std::string::npos) return "";  // matched as written
  const KeywordPatterns pattern(question);
  // Only the first problem KeywordPatterns reports is given, after the question in quotes.
  return pattern.Problems().empty() ? "" : "问题“" + question + "”" + pattern.Problems()[0].reason;
}

ApiReply ChangeAnswers(Robot& robot, const Json& body) {
  InvitationStore& store = *robot.Context().store;
  std::string error;
  // The id's type is checked before the delete test, so both the delete path and the change path
  // can read it as an integer.
  if (body.contains("id") && !body["id"].is_number_integer()) return ErrorReply(400, "\"id\": a row id");
  if (IsDelete(body)) {
    if (!body.contains("id")) return ErrorReply(400, "\"id\" missing");
    if (const std::string why = store.DeleteReply(body["id"].get<int64_t>()); !why.empty())
      return Refused(404, why);
    return AnswersReply(robot);
  }
  // The second check runs only when the first passes, so `error` names the first missing or
  // mistyped member.
  if (!Member(body, "question", T::string, &error) || !Member(body, "answer", T::string, &error))
    return ErrorReply(400, error);
  const std::string question = Utf8ToLocal(body["question"].get<std::string>());
  // Only the answer gets the window's line ends; the question keeps its own bytes.
  const std::string answer = WindowLines(Utf8ToLocal(body["answer"].get<std::string>()));
  // The check runs before anything is written, so an invalid pattern leaves the table untouched.
  if (const std::string why = CheckQuestion(question); !why.empty()) return Refused(400, why);
  // With an id the row is changed, without one a row is added; either call gives "" on success or
  // a local-text reason.
  const std::string why = body.contains("id")
                              ? store.ChangeReply(body["id"].get<int64_t>(), question, answer)
                              : store.AddReply(question, answer);
  if (!why.empty()) return Refused(400, why);
  // A question that now has an answer leaves the unanswered list, so the reply below no longer
  // shows it there.
  robot.Context().unanswered.Forget(question);
  return AnswersReply(robot);
}

// --- Schedules ---

ApiReply SchedulesReply(Robot& robot) {
  Json schedules = Json::array();
  for (const ClockSchedule& s : robot.Daily().Schedules()) {
    Json groups = Json::array();
    // Group names go out in the form a view shows them, which is why NamedGroup accepts that form
    // back.
    for (const std::string& group : s.groups) groups.push_back(DisplayLineUtf8(group));
    schedules.push_back({{"id", s.id},
                         {"days", LocalToUtf8(s.days)},
                         {"time", s.time},
                         {"groups", std::move(groups)},
                         {"picture", LocalToUtf8(s.picture)},
                         {"text", LocalToUtf8(s.text)},
                         {"on", s.on}});
  }
  return {200, Dump({{"schedules", std::move(schedules)}})};
}

// A group a request names, by its name as shown or as stored; the name as given when no group of
// the list has it (it may come back later).
std::string NamedGroup(const RobotState& state, const std::string& utf8) {
  // The first row whose shown name or plain UTF-8 name equals the request's name wins; rows
  // without a name are skipped.
  for (const GroupRow& row : state.groups) {
    if (!row.name.empty() && (DisplayLineUtf8(row.name) == utf8 || LocalToUtf8(row.name) == utf8))
      return row.name;
  }
  // A name that no row has is kept in local text, so a schedule can name a group that is not
  // listed now.
  return Utf8ToLocal(utf8);
}

ApiReply ChangeSchedules(Robot& robot, const Json& body) {
  DailyWorkKeeper& daily = robot.Daily();
  if (body.contains("id") && !body["id"].is_number_integer()) return ErrorReply(400, "\"id\": a schedule id");
  if (IsDelete(body)) {
    if (!body.contains("id")) return ErrorReply(400, "\"id\" missing");
    if (const std::string why = daily.DeleteSchedule(body["id"].get<int>()); !why.empty())
      return Refused(404, why);
    return SchedulesReply(robot);
  }
  std::string error;
  if (!Member(body, "days", T::string, &error) || !Member(body, "time", T::string, &error))
    return ErrorReply(400, error);
  ClockSchedule schedule;
  schedule.days = Utf8ToLocal(body["days"].get<std::string>());
  schedule.time = Utf8ToLocal(body["time"].get<std::string>());
  if (body.contains("groups")) {
    if (!body["groups"].is_array()) return ErrorReply(400, "\"groups\": a list of group names");
    // One snapshot serves the whole list, so every name is matched against the same group rows.
    const RobotState state = robot.Model().Snapshot();
    for (const Json& group : body["groups"]) {
      if (!group.is_string()) return ErrorReply(400, "\"groups\": a list of group names");
      // Empty names are dropped, not refused.
      if (!group.get<std::string>().empty()) schedule.groups.push_back(NamedGroup(state, group.get<std::string>()));
    }
  }
  for (const char* name : {"picture", "text"}) {
    if (body.contains(name) && !body[name].is_string())
      return ErrorReply(400, std::string("\"") + name + "\": a text");
  }
  // The type checks above make value() safe from type errors here; a missing picture or text
  // becomes empty.
  schedule.picture = Utf8ToLocal(body.value("picture", std::string()));
  // The picture must be a bare file name: a line break, "/" or "\" refuses the whole request
  // before the keeper sees it.
  if (schedule.picture.find_first_of("\r\n/\\") != std::string::npos)
    return Refused(400, "图片名称不能含换行或路径符号");
  schedule.text = WindowLines(Utf8ToLocal(body.value("text", std::string())));
  if (body.contains("on") && !body["on"].is_boolean()) return ErrorReply(400, "\"on\": true or false");
  // A schedule is on unless the body says "on": false.
  schedule.on = body.value("on", true);
  std::string why;
  // With an id the keeper changes that schedule, otherwise it adds one; a non-empty reason means
  // nothing was stored.
  if (body.contains("id")) {
    schedule.id = body["id"].get<int>();
    why = daily.ChangeSchedule(schedule);
  } else {
    why = daily.AddSchedule(schedule);
  }
  if (!why.empty()) return Refused(400, why);
  return SchedulesReply(robot);
}

// --- Friend requests ---

ApiReply FriendRequestsReply(Robot& robot) {
  Json requests = Json::array();
  for (const PendingFriendRequest& r : robot.Context().friendRequests.List()) {
    requests.push_back({{"id", r.id},
                        {"name", DisplayLineUtf8(r.name)},
                        {"text", DisplayLineUtf8(r.text)},
                        {"time", DisplayLineUtf8(r.time)}});
  }
  return {200, Dump({{"requests", std::move(requests)}})};
}

ApiReply AnswerFriendRequest(Robot& robot, const Json& body) {
  std::string error;
  // An id may arrive as an unsigned or a signed JSON integer, and either passes. Because `error`
  // was overwritten by the second check, a fixed message is sent instead.
  if (!Member(body, "id", T::number_unsigned, &error) && !Member(body, "id", T::number_integer, &error))
    return ErrorReply(400, "\"id\": a request id");
  if (!Member(body, "accept", T::boolean, &error)) return ErrorReply(400, error);
  // False from the robot means no pending request has that id, for example one already answered,
  // which gives 404.
  if (!robot.AnswerFriendRequest(body["id"].get<int>(), body["accept"].get<bool>()))
    return Refused(404, "没有这条好友申请（可能已处理）");
  return FriendRequestsReply(robot);
}

// --- Backup ---

ApiReply BackupReply(Robot& robot) {
  const BackupSettings backup = robot.Daily().Backup();
  std::vector<std::pair<std::time_t, std::string>> copies;
  std::error_code error;
  // A missing or unreadable folder leaves `error` set and the loop empty, so the answer lists no
  // copies instead of failing.
  const std::filesystem::path folder = robot.RunDir() / std::filesystem::path(u8"数据库备份");
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // BackupMoment gives 0 for a file it does not take as a copy, so only dated copies are listed.
    if (const std::time_t made = BackupMoment(entry.path()); made != 0) {
      const std::u8string name = entry.path().filename().u8string();
      copies.emplace_back(made, std::string(name.begin(), name.end()));
    }
  }
  // Sorting through reverse iterators orders by time descending, newest first; equal times fall
  // back to the name, also descending.
  std::sort(copies.rbegin(), copies.rend());
  Json names = Json::array();
  for (const auto& copy : copies) names.push_back(copy.second);
  return {200, Dump({{"time", backup.time}, {"keepDays", backup.keepDays}, {"copies", std::move(names)}})};
}

ApiReply ChangeBackup(Robot& robot, const Json& body) {
  // Any "now" member ends the request here: true starts a backup and anything else changes
  // nothing. A time or keepDays in the same body is ignored.
  if (body.contains("now")) {
    if (body["now"] == true) robot.StartDailyBackup();
    return BackupReply(robot);
  }
  std::string error;
  if (!Member(body, "time", T::string, &error)) return ErrorReply(400, error);
  // Starting from the current settings keeps keepDays when the body leaves it out.
  BackupSettings backup = robot.Daily().Backup();
  backup.time = Utf8ToLocal(body["time"].get<std::string>());
  if (body.contains("keepDays")) {
    if (!body["keepDays"].is_number_integer()) return ErrorReply(400, "\"keepDays\": a number of days");
    backup.keepDays = body["keepDays"].get<int>();
  }
  // SetBackup checks the time and days; a non-empty reason means the settings were not changed.
  if (const std::string why = robot.Daily().SetBackup(backup); !why.empty()) return Refused(400, why);
  return BackupReply(robot);
}

// A route whose GET answers `read` and whose POST runs `change` on the body.
DailyRoute Route(const char* path, Robot& robot, ApiReply (*read)(Robot&),
                 ApiReply (*change)(Robot&, const Json&)) {
  // The lambda keeps a reference to the robot, which is why the robot must outlive the routes. Any
  // method but POST is a read.
  return {path, [&robot, read, change](const std::string& method, const std::string& text) {
            if (method != "POST") return read(robot);
            ApiReply refusal;
            const std::optional<Json> body = Body(text, &refusal);
            // A body that is not a JSON object answers with the 400 that Body stored in `refusal`.
            return body ? change(robot, *body) : refusal;
          }};
}

}  // namespace

std::vector<DailyRoute> DailyRoutes(Robot& robot) {
  return {Route("/api/answers", robot, AnswersReply, ChangeAnswers),
          Route("/api/schedules", robot, SchedulesReply, ChangeSchedules),
          Route("/api/friend-requests", robot, FriendRequestsReply, AnswerFriendRequest),
          Route("/api/backup", robot, BackupReply, ChangeBackup)};
}

}  // namespace qunbot
