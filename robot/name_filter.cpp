#include "robot/name_filter.h"

namespace qunbot {

bool ContainsFilter(std::string_view text, std::string_view filter) {
  if (filter.empty()) return !text.empty();
  for (size_t at = 0; at + filter.size() <= text.size();) {
    if (text.compare(at, filter.size(), filter) == 0) return true;
    const auto c = static_cast<unsigned char>(text[at]);
    at += (c >= 0x81 && c <= 0xFE && at + 1 < text.size()) ? 2 : 1;
  }
  return false;
}

}  // namespace qunbot
