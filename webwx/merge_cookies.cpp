// The cookie jar merge that every reading operation applies to the reply's cookies.
#include <string>
#include <vector>

#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

std::string WithoutSpaces(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

// Splits at every `separator`; empty pieces at the end are dropped.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += "; ";
    out += item;
  }
  return out;
}

}  // namespace

std::string WebWxClient::CookieName(const std::string& item) {
  std::string name = item.substr(0, item.find('='));
  size_t begin = name.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  return name.substr(begin, name.find_last_not_of(' ') - begin + 1);
}

std::string WebWxClient::CookieValue(const std::string& jar, const std::string& name) {
  for (const std::string& item : Split(jar, ";")) {
    if (CookieName(item) == name) {
      size_t equals = item.find('=');
      return equals == std::string::npos ? "" : item.substr(equals + 1);
    }
  }
  return "";
}

std::string WebWxClient::MergeCookies(const std::string& jar, const std::string& fresh) {
  std::string old_text = WithoutSpaces(jar);
  std::string new_text = WithoutSpaces(fresh);
  if (new_text.empty()) return old_text;

  // New cookies first; an old cookie stays only when no earlier item has its name.
  std::vector<std::string> list = Split(new_text, ";");
  for (const std::string& old_item : Split(old_text, ";")) {
    bool named = false;
    for (const std::string& item : list) {
      if (CookieName(item) == CookieName(old_item)) {
        named = true;
        break;
      }
    }
    if (!named) list.push_back(old_item);
  }

  // Drop deleted cookies, repeated items and cookies whose value is an empty quoted string.
  std::vector<std::string> kept;
  for (const std::string& item : list) {
    if (item.empty() || EndsWith(item, "=deleted")) continue;
    bool repeated = false;
    for (const std::string& seen : kept) repeated = repeated || seen == item;
    if (repeated) continue;
    if (item == CookieName(item) + "=\"\"") continue;
    kept.push_back(item);
  }
  return Join(kept);
}

}  // namespace qunbot
