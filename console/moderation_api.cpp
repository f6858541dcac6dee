/*
 * Builds the moderation part of the console API. It adds each group's own setting values, the
 * blacklist rows and the newest removal id to the state JSON. It also handles requests that set or
 * clear a group's own value, remove blacklist rows or list recent removals. Reads use a model
 * snapshot, and changes go through the model's setters or the robot. A group named in a request is
 * first resolved by NamedGroup to its stored name.
 */
#include "console/moderation_api.h"

#include <optional>
#include <vector>

#include "net/display_text.h"
#include "net/local_text_codec.h"
#include "robot/robot.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

constexpr size_t kDefaultRemovals = 200;
constexpr size_t kMostRemovals = 5000;

// The group a request names: a group of the list or one with own values, by its name as shown or
// as stored; nullopt when there is none.
std::optional<std::string> NamedGroup(const RobotState& state, const std::string& utf8) {
  // Groups with their own values are searched first and listed groups after, so a name in both
  // lists is matched earlier; a repeated name does no harm because the first match returns.
  std::vector<std::string> names = state.settings.GroupsWithOwnValues();
  for (const GroupRow& row : state.groups) names.push_back(row.name);
  for (const std::string& name : names) {
    // A request matches when any of three conversions of a non-empty stored name equals it; the
    // stored name itself is returned, so the model is keyed by the form it holds.
    if (!name.empty() && (DisplayLineUtf8(name) == utf8 || DisplayUtf8(name) == utf8 || LocalToUtf8(name) == utf8)) return name;
  }
  return std::nullopt;
}

}  // namespace

void AddModerationState(const RobotState& state, Json& json) {
  Json groups = Json::array();
  for (const std::string& group : state.settings.GroupsWithOwnValues()) {
    Json values = Json::array();
    for (const auto& [setting, value] : *state.settings.Own(group))
      values.push_back(SettingJson(SpecOf(setting), value));
    groups.push_back({{"group", DisplayLineUtf8(group)}, {"values", std::move(values)}});
  }
  json["groupSettings"] = std::move(groups);
  Json blacklist = Json::array();
  for (const BlacklistRow& row : state.blacklist) {
    blacklist.push_back(RowJson(row, {"number", "group", "member", "nick", "reason", "time"}));
  }
  json["blacklist"] = std::move(blacklist);
  // This is 0 when there are no removal rows; otherwise it is the id of the first row, which this
  // code takes as the newest.
  json["newestRemoval"] = state.removals.empty() ? RowId{0} : state.removals[0].id;
}

ApiReply ChangeGroupSetting(Robot& robot, Setting setting, const Json& body) {
  std::string error;
  if (!Member(body, "group", Json::value_t::string, &error)) return ErrorReply(400, error);
  const SettingSpec& spec = SpecOf(setting);
  if (!spec.perGroup) return ErrorReply(400, "a group cannot have its own value of this setting");
  RobotModel& model = robot.Model();
  const std::optional<std::string> group =
      NamedGroup(model.Snapshot(), body["group"].get<std::string>());
  if (!group) return ErrorReply(404, "no such group");
  // Only "clear": true drops the value; "clear": false falls through, and the body must then carry
  // a value to set.
  if (body.contains("clear")) {
    if (!Member(body, "clear", Json::value_t::boolean, &error)) return ErrorReply(400, error);
    if (body["clear"].get<bool>()) {
      model.ClearGroupValue(*group, setting);
      return OkReply();
    }
  }
  const std::optional<SettingValue> value = SettingValueOf(spec, body, &error);
  if (!value) return ErrorReply(400, error);
  // A checkbox setting takes the parsed value's on flag; every other kind takes its text.
  if (spec.kind == SettingKind::kCheckBox) {
    model.SetGroupOn(*group, setting, value->on);
  } else {
    model.SetGroupText(*group, setting, value->text);
  }
  return OkReply();
}

ApiReply ChangeBlacklist(Robot& robot, const Json& body) {
  std::string error;
  if (!Member(body, "remove", Json::value_t::array, &error)) return ErrorReply(400, error);
  std::vector<RowId> ids;
  for (const Json& id : body["remove"]) {
    // One bad id refuses the whole list before anything is removed; an empty list removes nothing
    // and still answers OK.
    if (!id.is_number_unsigned()) return ErrorReply(400, "\"remove\": row ids");
    ids.push_back(id.get<RowId>());
  }
  robot.RemoveFromBlacklist(ids);
  return OkReply();
}

ApiReply RemovalsReply(Robot& robot, const std::string& limit) {
  size_t count = kDefaultRemovals;
  if (!limit.empty()) {
    // Six digits at most keep stoul far from overflow. For example, "5000" passes, "0" and
    // "999999" then fail the range check, and "-1" already fails here.
    if (limit.size() > 6 || limit.find_first_not_of("0123456789") != std::string::npos) {
      return ErrorReply(400, "limit: a number of rows");
    }
    count = std::stoul(limit);
    if (count == 0 || count > kMostRemovals) return ErrorReply(400, "limit: 1 to 5000");
  }
  Json rows = Json::array();
  InvitationStore* store = robot.Context().store;
  // Without a store the answer is an empty list with status 200.
  if (store != nullptr) {
    for (const RemovalRow& row : store->NewestRemovals(count)) {
      rows.push_back({{"time", DisplayLineUtf8(row.time)},
                      {"group", DisplayLineUtf8(row.group)},
                      {"member", DisplayLineUtf8(row.member)},
                      {"rule", DisplayLineUtf8(row.rule)},
                      {"message", DisplayUtf8(row.message)}});
    }
  }
  return {200, Dump({{"removals", std::move(rows)}})};
}

}  // namespace qunbot
