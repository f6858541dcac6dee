#include "net/display_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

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

// The characters beyond ASCII that VisibleText shows as "<U+XXXX>", by their local bytes (made once
// through the codec, so the set is exact whatever bytes GB18030 gives them).
const std::map<std::string, char32_t, std::less<>>& HiddenCharacters() {
  static const auto* hidden = [] {
    auto* map = new std::map<std::string, char32_t, std::less<>>;
    auto add = [map](char32_t from, char32_t to) {
      for (char32_t c = from; c <= to; ++c) {
        std::string bytes;
        AppendCodePointAsLocal(c, bytes);
        if (bytes != "?") map->emplace(bytes, c);
      }
    };
    add(0x80, 0x9F);      // C1
    add(0x2028, 0x2029);  // line and paragraph separators
    add(0x202A, 0x202E);  // bidirectional embeddings and overrides
    add(0x2066, 0x2069);  // bidirectional isolates
    add(0xFFFE, 0xFFFF);  // non-characters
    return map;
  }();
  return *hidden;
}

// Each piece of emoji markup in `text` replaced by what `replace(hex, emoji)` gives for it.
template <typename Replace>
std::string ReplaceEmojiMarkup(std::string_view text, const Replace& replace) {
  std::string shown;
  size_t copied = 0;    // text before this is in `shown`
  size_t boundary = 0;  // a character boundary at or before the next match
  for (size_t at = text.find(kClass); at != std::string_view::npos; at = text.find(kClass, at + 1)) {
    boundary = LocalCharStart(text, at, boundary);
    if (boundary != at || at < copied) continue;  // inside a character, or inside markup taken
    size_t end = at + kClass.size();
    while (end < text.size() && HexDigit(text[end]) >= 0) ++end;
    const std::string_view hex = text.substr(at + kClass.size(), end - at - kClass.size());
    const std::string emoji = EmojiOf(hex);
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
    shown += replace(hex, emoji);
    copied = end;
  }
  if (copied == 0) return std::string(text);
  shown.append(text.substr(copied));
  return shown;
}

}  // namespace

std::string VisibleText(std::string_view text, bool keepLineBreaks) {
  std::string shown;
  size_t copied = 0;  // text before this is in `shown`
  for (size_t at = 0; at < text.size();) {
    const size_t length = std::max<size_t>(1, LocalCharLength(text, at));
    const unsigned char c = static_cast<unsigned char>(text[at]);
    std::string visible;
    if (c < 0x20 || c == 0x7F) {
      if (keepLineBreaks && c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        at += 2;
        continue;
      }
      AppendCodePointAsLocal(c == 0x7F ? 0x2421 : 0x2400 + c, visible);
    } else if (c >= 0x80) {
      const auto& hidden = HiddenCharacters();
      const auto found = hidden.find(text.substr(at, length));
      if (found != hidden.end()) {
        char code[16];
        std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(found->second));
        visible = code;
      }
    }
    if (!visible.empty()) {
      shown.append(text.substr(copied, at - copied));
      shown += visible;
      copied = at + length;
    }
    at += length;
  }
  if (copied == 0) return std::string(text);
  shown.append(text.substr(copied));
  return shown;
}

std::string ShownName(std::string_view text) {
  return ReplaceEmojiMarkup(text, [](std::string_view, const std::string& emoji) { return emoji; });
}

std::vector<std::string> StoredForms(std::string_view name) {
  std::vector<std::string> forms{std::string(name)};
  auto add = [&forms](std::string form) {
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
  };
  add(ShownName(name));
  if (forms.size() == 1) return forms;  // no markup: one form
  add(ReplaceEmojiMarkup(name, [](std::string_view hex, const std::string&) {
    return std::string(kClass) + std::string(hex) + " ";
  }));
  add(ReplaceEmojiMarkup(name, [](std::string_view hex, const std::string&) {
    return std::string(kSpanOpen) + std::string(kClass) + std::string(hex) + std::string(kSpanClose);
  }));
  return forms;
}

bool ShowsAs(std::string_view name, std::string_view shown) {
  if (name == shown) return true;
  if (name.find(kClass) == std::string_view::npos) return false;
  return ShownName(name) == shown;
}

std::string DisplayText(std::string_view text) { return VisibleText(ShownName(text), true); }

std::string DisplayLine(std::string_view text) { return VisibleText(ShownName(text), false); }

std::string DisplayUtf8(std::string_view text) { return LocalToUtf8(DisplayText(text)); }

std::string DisplayLineUtf8(std::string_view text) { return LocalToUtf8(DisplayLine(text)); }

}  // namespace qunbot
