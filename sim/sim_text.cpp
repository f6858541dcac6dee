/*
 * Text helpers for request handling: percent-decoding, query-string and cookie parsing, Base64 and
 * MD5 through OpenSSL, a UTF-8 check, and random strings drawn from a generator the caller passes
 * in. QueryPairs and QueryValues keep values raw; only QueryValue and the decode functions
 * percent-decode.
 */
#include "sim/sim_text.h"

#include <openssl/evp.h>

namespace qunbot::sim {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  // Only spaces are trimmed, not tabs; a string of only spaces yields empty.
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string RandomFrom(std::mt19937_64& rng, std::size_t n, const char* alphabet, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % size];
  return out;
}

}  // namespace

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' decodes only when two hex digits follow it, so "%4" at the end or "%zz" stays literal;
    // '+' is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FullyDecoded(const std::string& text) {
  std::string current = text;
  // Decodes repeatedly until nothing changes, for at most 8 rounds: "%2541" becomes "%41" and then
  // "A".
  for (int i = 0; i < 8; ++i) {
    std::string next = PercentDecode(current);
    if (next == current) break;
    current = next;
  }
  return current;
}

std::vector<std::pair<std::string, std::string>> QueryPairs(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t pos = 0;
  while (pos <= query.size() && !query.empty()) {
    std::size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(pos, end - pos);
    std::size_t eq = item.find('=');
    // Empty items, such as those from "a=1&&b" or a trailing '&', are skipped; an item with no '='
    // gets an empty value, so "b" yields ("b", "").
    if (!item.empty()) {
      pairs.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
    }
    pos = end + 1;
  }
  return pairs;
}

std::vector<std::string> QueryValues(const std::string& query, const std::string& key) {
  std::vector<std::string> values;
  for (const auto& [k, v] : QueryPairs(query)) {
    if (k == key) values.push_back(v);
  }
  return values;
}

std::string QueryValue(const std::string& query, const std::string& key) {
  std::vector<std::string> values = QueryValues(query, key);
  // Only the first value is returned, decoded once; a missing key and an empty value both give
  // empty.
  return values.empty() ? "" : PercentDecode(values.front());
}

std::map<std::string, std::string> CookieMap(const std::string& header) {
  std::map<std::string, std::string> cookies;
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string item = Trim(header.substr(pos, end - pos));
    std::size_t eq = item.find('=');
    // emplace keeps the first of duplicate cookie names; items without '=' are dropped.
    if (eq != std::string::npos) cookies.emplace(Trim(item.substr(0, eq)), Trim(item.substr(eq + 1)));
    pos = end + 1;
  }
  return cookies;
}

std::string Base64(const std::string& bytes) {
  // Reserves four characters per started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes. For 5 bytes that is 9, and the resize keeps the 8 characters returned.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // Each digest byte becomes two lowercase hex digits, high nibble first: 0xAB gives "ab".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

bool IsValidUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte sets how many continuation bytes follow: 110xxxxx means one, 1110xxxx two,
    // 11110xxx three. Any other byte with the top bit set is marked 9 and rejected.
    std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    // A sequence cut off by the end of the text fails.
    if (extra == 9 || i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string RandomAlnum(std::mt19937_64& rng, std::size_t n) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // 62 is the alphabet length without its terminating NUL.
  return RandomFrom(rng, n, alphabet, 62);
}

std::string RandomHex(std::mt19937_64& rng, std::size_t n) { return RandomFrom(rng, n, "0123456789abcdef", 16); }

std::string RandomDigits(std::mt19937_64& rng, std::size_t n) { return RandomFrom(rng, n, "0123456789", 10); }

}  // namespace qunbot::sim
