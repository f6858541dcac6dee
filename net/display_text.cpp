#include "net/display_text.h"

#include "net/local_text_codec.h"

namespace qunbot {
namespace {

constexpr std::string_view kClass = "emoji emoji";
constexpr std::string_view kSpanOpen = "<span class=\"";
constexpr std::string_view kSpanClose = "\"></span>";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The emoji that the hex digits of a class name stand for, as local text; "" when they read as
// no run of code points.
std::string EmojiOf(std::string_view hex) {
  std::string emoji;
  while (!hex.empty()) {
    const bool beyondBmp = hex.size() >= 5 && hex[0] == '1' && (hex[1] == 'f' || hex[1] == 'F');
    const size_t digits = beyondBmp ? 5 : 4;
    if (hex.size() < digits) return "";
    char32_t point = 0;
    for (size_t i = 0; i < digits; ++i) point = point << 4 | static_cast<char32_t>(HexDigit(hex[i]));
    if (point == 0 || (point >= 0xD800 && point <= 0xDFFF)) return "";
    AppendCodePointAsLocal(point, emoji);
    hex.remove_prefix(digits);
  }
  return emoji;
}

}  // namespace

std::string DisplayText(std::string_view text) {
  std::string shown;
  size_t copied = 0;    // text before this is in `shown`
  size_t boundary = 0;  // a character boundary at or before the next match
  for (size_t at = text.find(kClass); at != std::string_view::npos; at = text.find(kClass, at + 1)) {
    boundary = LocalCharStart(text, at, boundary);
    if (boundary != at || at < copied) continue;  // inside a character, or inside markup taken
    size_t end = at + kClass.size();
    while (end < text.size() && HexDigit(text[end]) >= 0) ++end;
    const std::string emoji = EmojiOf(text.substr(at + kClass.size(), end - at - kClass.size()));
    if (emoji.empty()) continue;
    size_t from = at;
    if (at >= kSpanOpen.size() && text.substr(at - kSpanOpen.size(), kSpanOpen.size()) == kSpanOpen &&
        text.substr(end, kSpanClose.size()) == kSpanClose && at - kSpanOpen.size() >= copied) {
      from = at - kSpanOpen.size();
      end += kSpanClose.size();
    } else if (end < text.size() && text[end] == ' ') {
      end += 1;  // the flattened form's space
    } else {
      continue;
    }
    shown.append(text.substr(copied, from - copied));
    shown += emoji;
    copied = end;
  }
  if (copied == 0) return std::string(text);
  shown.append(text.substr(copied));
  return shown;
}

std::string DisplayUtf8(std::string_view text) { return LocalToUtf8(DisplayText(text)); }

}  // namespace qunbot
