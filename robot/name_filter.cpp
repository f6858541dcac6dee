#include "robot/name_filter.h"

#include "net/local_text_codec.h"

namespace qunbot {

bool ContainsFilter(std::string_view text, std::string_view filter) {
  if (filter.empty()) return !text.empty();
  for (size_t at = 0; at + filter.size() <= text.size();) {
    if (text.compare(at, filter.size(), filter) == 0) return true;
    at += LocalCharLength(text, at);
  }
  return false;
}

}  // namespace qunbot
