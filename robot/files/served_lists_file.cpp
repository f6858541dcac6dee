/*
 * Keeps the served groups and admin pairs as numbered keys under two sections, each with a "数量"
 * count. Loading reads the count, then keys 1 to that count, decoding the settings' escapes into
 * shown names and skipping empty ones. Saving drops both sections and writes them again at the end
 * of the file.
 */
#include "robot/files/served_lists_file.h"

#include <string>

#include "net/display_text.h"
#include "robot/files/profile_file.h"
#include "robot/files/settings_file.h"  // the escapes of a quoted name

namespace qunbot {
namespace {

int Count(const ProfileFile& file, const std::string& section) {
  const std::string text = file.ReadOr(section, "数量");
  int count = 0;
  for (char c : text) {
    // Takes the leading decimal digits only: "12x" gives 12, and an absent or non-numeric value
    // gives 0. Stopping once past 100000 keeps the int from overflowing.
    if (c < '0' || c > '9' || count > 100000) break;
    count = count * 10 + (c - '0');
  }
  return count;
}

// A name as kept: its shown form, whichever form an earlier run wrote it in.
std::string Name(const ProfileFile& file, const std::string& section, const std::string& key) {
  return ShownName(DecodeWholeText(file.ReadOr(section, key)));
}

}  // namespace

ServedLists LoadServedLists(const ProfileFile& file) {
  ServedLists lists;
  const std::string groups = "勾选的群";
  for (int i = 1, n = Count(file, groups); i <= n; ++i) {
    const std::string name = Name(file, groups, std::to_string(i));
    if (!name.empty()) lists.groups.push_back(name);
  }
  const std::string admins = "管理员名单";
  for (int i = 1, n = Count(file, admins); i <= n; ++i) {
    AdminName admin{Name(file, admins, std::to_string(i) + "群"), Name(file, admins, std::to_string(i) + "名")};
    if (!admin.group.empty() && !admin.member.empty()) lists.admins.push_back(std::move(admin));
  }
  return lists;
}

void SaveServedLists(ProfileFile& file, const ServedLists& lists) {
  const std::string groups = "勾选的群";
  const std::string admins = "管理员名单";
  const std::string count = "数量";
  file.RemoveSection(groups);
  file.RemoveSection(admins);
  int n = 0;
  // Writing the count first makes it the section's first line; the later Write replaces it in
  // place with the real number.
  file.Write(groups, count, "0");
  for (const std::string& name : lists.groups) {
    // n counts only kept names, so keys run 1 to n without gaps, as loading expects.
    if (!name.empty()) file.Write(groups, std::to_string(++n), EncodeWholeText(ShownName(name)));
  }
  file.Write(groups, count, std::to_string(n));
  n = 0;
  file.Write(admins, count, "0");
  for (const AdminName& admin : lists.admins) {
    if (admin.group.empty() || admin.member.empty()) continue;
    ++n;
    file.Write(admins, std::to_string(n) + "群", EncodeWholeText(ShownName(admin.group)));
    file.Write(admins, std::to_string(n) + "名", EncodeWholeText(ShownName(admin.member)));
  }
  file.Write(admins, count, std::to_string(n));
}

}  // namespace qunbot
