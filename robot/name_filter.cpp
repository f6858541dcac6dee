/*
 * Searches a text for a filter, first as stored and then in its shown form. The scan moves one
 * local character at a time, so a match can begin only where a character begins.
 */
#include "robot/name_filter.h"

#include "net/local_text_codec.h"
#include "net/display_text.h"

namespace qunbot {
namespace {

bool ContainsAtACharacter(std::string_view text, std::string_view filter) {
  for (size_t at = 0; at + filter.size() <= text.size();) {
    if (text.compare(at, filter.size(), filter) == 0) return true;
    // Steps by whole characters, so a match is never tried at a trailing byte.
    at += LocalCharLength(text, at);
  }
  return false;
}

}  // namespace

bool ContainsFilter(std::string_view text, std::string_view filter) {
  if (filter.empty()) return !text.empty();
  if (ContainsAtACharacter(text, filter)) return true;
  const std::string shown = DisplayText(text);
  // The shown form is searched only when it differs from the stored text.
  return shown != text && ContainsAtACharacter(shown, filter);
}

}  // namespace qunbot
