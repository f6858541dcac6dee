/*
 * Reads and writes the blacklist and the warnings through ProfileFile as numbered keys
 * "<n><field>" under each section, with 数量 telling how many numbers to read. Loading walks 1 to 数量
 * and drops entries missing a group or a name, and warnings without times. Saving builds a fresh
 * file, numbers the kept entries from 1 so the numbers stay consecutive, and writes it whole.
 */
#include "robot/files/moderation_file.h"

#include <string>

#include "robot/files/profile_file.h"
#include "robot/files/settings_file.h"

namespace qunbot {
namespace {

const std::string kBlacklist = "黑名单";
const std::string kWarnings = "警告记录";
const std::string kCount = "数量";

int Count(const ProfileFile& file, const std::string& section) {
  int count = 0;
  for (char c : file.ReadOr(section, kCount)) {
    // Reads leading digits only: "12x" gives 12, an empty or missing value gives 0; reading stops
    // once the count passes 1000000.
    if (c < '0' || c > '9' || count > 1000000) break;
    count = count * 10 + (c - '0');
  }
  return count;
}

std::string Text(const ProfileFile& file, const std::string& section, int n,
                 const std::string& key) {
  // Names go through the settings' whole-text decoding, the counterpart of EncodeWholeText in the
  // save.
  return DecodeWholeText(file.ReadOr(section, std::to_string(n) + key));
}

std::vector<std::time_t> Times(const std::string& text) {
  std::vector<std::time_t> times;
  std::time_t value = 0;
  bool digits = false;
  // The appended comma closes the last number. Characters other than digits and commas are skipped
  // and empty pieces add nothing, so "1714700000,,x" gives one time; digits stop being taken once
  // the value reaches 100000000000.
  for (char c : text + ",") {
    if (c >= '0' && c <= '9' && value < 100000000000LL) {
      value = value * 10 + (c - '0');
      digits = true;
    } else if (c == ',') {
      if (digits) times.push_back(value);
      value = 0;
      digits = false;
    }
  }
  return times;
}

}  // namespace

std::filesystem::path ModerationFilePath(const std::filesystem::path& runDir) {
  return runDir / u8"黑名单与警告.ini";
}

ModerationLists LoadModerationFile(const std::filesystem::path& runDir) {
  const ProfileFile file = ProfileFile::Load(ModerationFilePath(runDir));
  ModerationLists lists;
  for (int n = 1, count = Count(file, kBlacklist); n <= count; ++n) {
    BlacklistRow row;
    row.group = Text(file, kBlacklist, n, "群");
    row.member = Text(file, kBlacklist, n, "名");
    row.nick = Text(file, kBlacklist, n, "昵称");
    row.reason = Text(file, kBlacklist, n, "原因");
    row.time = Text(file, kBlacklist, n, "时间");
    if (!row.group.empty() && !row.member.empty()) lists.blacklist.push_back(std::move(row));
  }
  for (int n = 1, count = Count(file, kWarnings); n <= count; ++n) {
    WarningEntry entry{Text(file, kWarnings, n, "群"), Text(file, kWarnings, n, "名"),
                       Times(file.ReadOr(kWarnings, std::to_string(n) + "时间"))};
    if (!entry.group.empty() && !entry.member.empty() && !entry.times.empty())
      lists.warnings.push_back(std::move(entry));
  }
  return lists;
}

std::string SaveModerationFile(const std::filesystem::path& runDir, const ModerationLists& lists) {
  ProfileFile file;
  int n = 0;
  // Writing 数量 as "0" first puts it at the head of its section; the final Write finds that line
  // and replaces it in place, so the count stays above the numbered entries.
  file.Write(kBlacklist, kCount, "0");
  for (const BlacklistRow& row : lists.blacklist) {
    if (row.group.empty() || row.member.empty()) continue;
    // Numbers count only the rows written, so a skipped row leaves no gap that Load would read as
    // an empty entry.
    const std::string at = std::to_string(++n);
    file.Write(kBlacklist, at + "群", EncodeWholeText(row.group));
    file.Write(kBlacklist, at + "名", EncodeWholeText(row.member));
    file.Write(kBlacklist, at + "昵称", EncodeWholeText(row.nick));
    file.Write(kBlacklist, at + "原因", EncodeWholeText(row.reason));
    file.Write(kBlacklist, at + "时间", EncodeWholeText(row.time));
  }
  file.Write(kBlacklist, kCount, std::to_string(n));
  n = 0;
  file.Write(kWarnings, kCount, "0");
  for (const WarningEntry& entry : lists.warnings) {
    if (entry.group.empty() || entry.member.empty() || entry.times.empty()) continue;
    const std::string at = std::to_string(++n);
    std::string times;
    // Times are joined with commas as plain digits, unquoted, the form Times reads back.
    for (std::time_t t : entry.times) times += (times.empty() ? "" : ",") + std::to_string(t);
    file.Write(kWarnings, at + "群", EncodeWholeText(entry.group));
    file.Write(kWarnings, at + "名", EncodeWholeText(entry.member));
    file.Write(kWarnings, at + "时间", times);
  }
  file.Write(kWarnings, kCount, std::to_string(n));
  // A new ProfileFile replaces the whole file; keys not written here do not survive.
  return file.Save(ModerationFilePath(runDir));
}

}  // namespace qunbot
