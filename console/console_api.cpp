/*
 * Answers the web console's requests against the robot: State, Log, QrPicture and Chart read, and
 * Change dispatches writes by action name. Each answer reads one model Snapshot so its rows and
 * settings agree, and a row id from a request is checked against a snapshot before the model acts
 * on it. Display texts leave through DisplayUtf8 or DisplayLineUtf8, while setting values use the
 * plain codec so they come back unchanged. Chart waits, up to a deadline, for the robot's
 * callback, and errors return as JSON with an HTTP status.
 */
#include "console/console_api.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "net/display_text.h"
#include "charts/invitation_chart.h"
#include "console/api_json.h"
#include "console/console_events.h"
#include "console/moderation_api.h"
#include "net/local_text_codec.h"
#include "robot/robot.h"

namespace qunbot {
namespace {

// The most log text, in bytes, that a first request without since receives.
constexpr size_t kLogTail = 64 * 1024;

template <typename Rows>
bool HasRow(const Rows& rows, RowId id) {
  for (const auto& row : rows) {
    if (row.id == id) return true;
  }
  return false;
}

}  // namespace

ApiReply ErrorReply(int status, const std::string& error) {
  return {status, Dump({{"error", error}})};
}

// Only references are kept, so robot and events must outlive the ConsoleApi.
ConsoleApi::ConsoleApi(Robot& robot, ConsoleEvents& events) : robot_(robot), events_(events) {}

ApiReply ConsoleApi::State() const {
  RobotModel& model = robot_.Model();
  // One snapshot serves every row list and setting below, so they all come from the same moment.
  const RobotState state = model.Snapshot();
  Json json;
  json["status"] = DisplayUtf8(model.StatusText());
  json["databaseFault"] = DisplayUtf8(model.DatabaseFault());  // "" while the database works
  json["caption"] = DisplayUtf8(model.Caption());
  json["ownNickName"] = DisplayLineUtf8(state.ownNickName);
  json["qr"] = {{"shown", !model.QrPicture().empty()}, {"version", events_.QrVersion()}};
  Json groups = Json::array(), members = Json::array(), admins = Json::array();
  for (const GroupRow& row : state.groups) {
    groups.push_back(RowJson(row, {"number", "name", "userName", "total", "sinceLast"}));
  }
  for (const MemberRow& row : state.members) {
    members.push_back(RowJson(
        row, {"number", "nick", "groupNick", "userName", "inviteCount", "groupName", "groupId"}));
  }
  for (const AdminRow& row : state.admins) {
    admins.push_back(RowJson(row, {"number", "groupName", "groupId", "nick", "userName"}));
  }
  json["groups"] = std::move(groups);
  json["members"] = std::move(members);
  json["admins"] = std::move(admins);
  Json settings = Json::array();
  for (const SettingSpec& spec : SettingTable()) {
    // Settings leave through SettingJson's plain codec, unlike the display texts around them, so a
    // page can send them back unchanged.
    Json setting = SettingJson(spec, {state.settings.On(spec.id), state.settings.Text(spec.id)});
    setting["perGroup"] = spec.perGroup;
    settings.push_back(std::move(setting));
  }
  json["settings"] = std::move(settings);
  AddModerationState(state, json);
  json["details"] = DisplayUtf8(model.Details());
  Json questions = Json::array();
  for (const auto& [id, text] : robot_.OpenQuestions())
    questions.push_back({{"id", id}, {"text", DisplayUtf8(text)}});
  json["questions"] = std::move(questions);
  json["busy"] = robot_.OperatorBusy();
  json["menu"] = Json::array();
  for (MenuCommand command : kMenuCommands)
    json["menu"].push_back(DisplayUtf8(MenuCommandText(command)));
  return {200, Dump(json)};
}

ApiReply ConsoleApi::Log(const std::string& since) const {
  size_t from = 0;
  std::string text;
  if (since.empty()) {
    text = robot_.Model().LogText();
    if (text.size() > kLogTail) {
      // From the first whole line of the tail.
      const size_t line = text.find("\r\n", text.size() - kLogTail);
      // The tail starts after the first CRLF in the last 64 KiB. For a 100000-byte log the search
      // starts at 34464, and a break at 34500 makes from 34502; with no break at all, from is the
      // log's end and no text is sent.
      from = line == std::string::npos ? text.size() : line + 2;
      text.erase(0, from);
    }
  } else {
    // Allowing at most 18 digits keeps the value below 2^64, and allowing digits only keeps stoull
    // from throwing.
    if (since.size() > 18 || since.find_first_not_of("0123456789") != std::string::npos) {
      return ErrorReply(400, "since: not a byte offset");
    }
    from = std::stoull(since);
    text = robot_.Model().LogSince(from);
  }
  // next adds the byte count of the local text, measured before DisplayUtf8, so a page can pass it
  // back as since to receive only newer text.
  return {200, Dump({{"from", from}, {"next", from + text.size()}, {"text", DisplayUtf8(text)}})};
}

ApiReply ConsoleApi::Removals(const std::string& limit) const { return RemovalsReply(robot_, limit); }

ApiReply ConsoleApi::QrPicture() const {
  std::string bytes = robot_.Model().QrPicture();
  if (bytes.empty()) return ErrorReply(404, "no QR picture");
  std::string type = "application/octet-stream";
  // rfind at position 0 tests for a prefix: the PNG and JPEG signatures pick the type, and
  // anything else is sent as octet-stream.
  if (bytes.rfind("\x89PNG", 0) == 0) type = "image/png";
  if (bytes.rfind("\xFF\xD8", 0) == 0) type = "image/jpeg";
  return {200, std::move(bytes), type};
}

ApiReply ConsoleApi::Chart(const std::string& group, const std::atomic<bool>& stopping,
                           int timeoutMs) const {
  RowId row = 0;
  // "all" passes row 0 to ChartInvitations; any other value must be a digits-only row id of up to
  // 18 digits that the current snapshot lists.
  if (group != "all") {
    if (group.empty() || group.size() > 18 ||
        group.find_first_not_of("0123456789") != std::string::npos) {
      return ErrorReply(400, "group: a group row id or \"all\"");
    }
    row = std::stoull(group);
    if (!HasRow(robot_.Model().Snapshot().groups, row)) return ErrorReply(404, "no such group row");
  }
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<InvitationChart> chart;
  };
  // The callback shares ownership of Wait, so if this request gives up first, a late callback
  // still writes into live memory.
  auto wait = std::make_shared<Wait>();
  robot_.ChartInvitations(row, [wait](InvitationChart chart) {
    std::lock_guard<std::mutex> lock(wait->mutex);
    wait->chart = std::move(chart);
    wait->done.notify_all();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(wait->mutex);
  // Waking every 100 ms lets stopping and the deadline be checked even without a notify, and the
  // loop condition also covers spurious wakeups.
  while (!wait->chart) {
    if (stopping || std::chrono::steady_clock::now() >= deadline)
      return ErrorReply(503, "the chart is not ready");
    wait->done.wait_for(lock, std::chrono::milliseconds(100));
  }
  return {200, InvitationChartSvg(*wait->chart), "image/svg+xml; charset=utf-8"};
}

ApiReply ConsoleApi::Change(const std::string& action, const std::string& text) {
  // An empty body counts as {} so that body-less actions such as login work. Parsing without
  // exceptions marks bad JSON as discarded instead of throwing.
  const Json body = text.empty() ? Json::object() : Json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return ErrorReply(400, "the body is not a JSON object");
  RobotModel& model = robot_.Model();
  std::string error;
  // bad reports whatever the last failing Member call wrote into error.
  auto bad = [&] { return ErrorReply(400, error); };
  using T = Json::value_t;

  if (action == "setting") {
    if (!Member(body, "control", T::string, &error)) return bad();
    // The control name arrives as UTF-8 and is converted to local text before the lookup.
    const std::optional<Setting> setting =
        SettingOfControl(Utf8ToLocal(body["control"].get<std::string>()));
    if (!setting) return ErrorReply(400, "no setting has that control");
    if (body.contains("group")) return ChangeGroupSetting(robot_, *setting, body);
    const SettingSpec& spec = SpecOf(*setting);
    const std::optional<SettingValue> value = SettingValueOf(spec, body, &error);
    if (!value) return bad();
    if (spec.kind == SettingKind::kCheckBox) {
      model.SetOn(*setting, value->on);
    } else {
      model.SetText(*setting, value->text);
    }
    return OkReply();
  }
  if (action == "blacklist") return ChangeBlacklist(robot_, body);
  if (action == "tick") {
    // The checks run in order and stop at the first failure, so error names the first bad member.
    if (!Member(body, "list", T::string, &error) ||
        !Member(body, "id", T::number_unsigned, &error) ||
        !Member(body, "ticked", T::boolean, &error)) {
      return bad();
    }
    const std::string list = body["list"].get<std::string>();
    const RowId id = body["id"].get<RowId>();
    const bool ticked = body["ticked"].get<bool>();
    const RobotState state = model.Snapshot();
    if (list == "groups") {
      if (!HasRow(state.groups, id)) return ErrorReply(404, "no such row");
      model.TickGroup(id, ticked);
    } else if (list == "members") {
      if (!HasRow(state.members, id)) return ErrorReply(404, "no such row");
      model.TickMember(id, ticked);
    } else if (list == "admins") {
      if (!HasRow(state.admins, id)) return ErrorReply(404, "no such row");
      model.TickAdmin(id, ticked);
    } else {
      return ErrorReply(400, "list: \"groups\", \"members\" or \"admins\"");
    }
    return OkReply();
  }
  if (action == "members") {
    if (!Member(body, "group", T::number_unsigned, &error)) return bad();
    const RowId id = body["group"].get<RowId>();
    if (!HasRow(model.Snapshot().groups, id)) return ErrorReply(404, "no such group row");
    robot_.LoadMembers(id);
    return OkReply();
  }
  if (action == "command") {
    if (!Member(body, "command", T::string, &error)) return bad();
    const std::optional<MenuCommand> command =
        MenuCommandOf(Utf8ToLocal(body["command"].get<std::string>()));
    if (!command) return ErrorReply(400, "no such menu command");
    robot_.RunCommand(*command);
    return OkReply();
  }
  if (action == "search") {
    // text is optional. Without it, the search runs on the stored search text; with it, the
    // one-line check and the store happen before SearchMembers, so the search uses the new text.
    if (body.contains("text")) {
      if (!Member(body, "text", T::string, &error)) return bad();
      const std::string value = body["text"].get<std::string>();
      if (value.find_first_of("\r\n") != std::string::npos)
        return ErrorReply(400, "a one-line setting takes no line break");
      model.SetText(Setting::kSearchText, Utf8ToLocal(value));
    }
    robot_.SearchMembers();
    return OkReply();
  }
  if (action == "login") {
    robot_.RestartLogin();
    return OkReply();
  }
  if (action == "answer") {
    if (!Member(body, "id", T::number_unsigned, &error) || !Member(body, "yes", T::boolean, &error))
      return bad();
    const auto id = body["id"].get<std::uint64_t>();
    bool open = false;
    // The id is matched against the open questions before the narrowing cast to int below, so only
    // an id that is open reaches Answer.
    for (const auto& question : robot_.OpenQuestions())
      open = open || static_cast<std::uint64_t>(question.first) == id;
    if (!open) return ErrorReply(404, "no such open question");
    robot_.Answer(static_cast<int>(id), body["yes"].get<bool>());
    return OkReply();
  }
  // Any other action name.
  return ErrorReply(404, "not found");
}

}  // namespace qunbot
