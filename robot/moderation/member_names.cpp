/*
 * Decides when two member names count as the same and cuts moderation lists into names. SameName
 * accepts byte equality or equal shown forms, NameList trims each "\r\n" line, and ListHoldsAnyOf
 * tries every list entry against every given name.
 */
#include "robot/moderation/member_names.h"

#include "net/display_text.h"
#include "net/text_helpers.h"

namespace qunbot {

bool SameName(const std::string& a, const std::string& b) {
  // An empty name equals only an empty name, so it never matches a non-empty name whose shown form
  // is empty.
  return a == b || (!a.empty() && !b.empty() && DisplayText(a) == DisplayText(b));
}

std::vector<std::string> NameList(const std::string& listText) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= listText.size()) {
    size_t end = listText.find("\r\n", start);
    if (end == std::string::npos) end = listText.size();
    std::string name(TrimBlanks(std::string_view(listText).substr(start, end - start)));
    if (!name.empty()) names.push_back(std::move(name));
    // Stepping two bytes past "\r\n": "a\r\n" gives "a" and then an empty last line, which is
    // dropped.
    start = end + 2;
  }
  return names;
}

bool ListHoldsAnyOf(const std::string& listText, const std::vector<std::string>& names) {
  if (listText.empty()) return false;
  for (const std::string& entry : NameList(listText)) {
    for (const std::string& name : names) {
      if (SameName(entry, name)) return true;
    }
  }
  return false;
}

}  // namespace qunbot
