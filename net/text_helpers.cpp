/*
 * Byte-level helpers for local (GB18030) text, plus clock texts, a shared pseudo-random generator,
 * base64, percent encoding, MD5 and whole-file I/O. FindText and FindLastText filter plain
 * string_view matches through MayStartAt, which uses the codec's LocalCharStart and
 * LocalCharLength to reject starts inside four-byte characters. ContainsText, TextBetween,
 * TextLeftOf, TextRightOf and CountOccurrences rely on that same check. The three random functions
 * share the atomic randomState. UrlEncode and UrlDecode pass through the codec's UTF-8
 * conversions, and Md5Hex relies on the lazily loaded libcrypto digest.
 */
#include "net/text_helpers.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "net/tls_library.h"
#include "net/local_clock.h"

namespace qunbot {
namespace {

// Turns each "#引号" in a marker into one double quote and copies every other byte. The marker spans
// several bytes and becomes one, so the output is never longer than the input and reserving
// marker.size() is enough.
std::string ReplaceQuoteMarker(std::string_view marker) {
  static constexpr std::string_view kQuote = "#引号";
  std::string out;
  out.reserve(marker.size());
  for (size_t at = 0; at < marker.size();) {
    if (marker.substr(at, kQuote.size()) == kQuote) {
      out.push_back('"');
      at += kQuote.size();
    } else {
      out.push_back(marker[at++]);
    }
  }
  return out;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Moves January and February to the end of the previous year so that the leap day falls last.
  // Eras are 400-year blocks of 146097 days, and 719468 is the day number of 1970-01-01 in this
  // count. Example: for 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4
  // * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// State shared by SeedRandom, RandomInRange and RandomDigits. It is 0 until a seed is set, so an
// unseeded process gives the same sequence on every run. Each step is a separate load and store,
// not one atomic update.
std::atomic<std::uint32_t> randomState{0};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}


// Whether a match may start at byte `at`: not inside a four-byte character. `boundary` is a
// character boundary at or before `at`; it moves up to the start of the character holding `at`,
// so that a search moving forward parses every byte about once.
bool MayStartAt(std::string_view text, size_t at, size_t& boundary) {
  // True when `at` is itself a character start, or when the character holding it is one or two
  // bytes long. Only the inside of a four-byte character is rejected, which is why GBK text gets
  // the same result as a plain byte search. Example: a match at the third byte of a four-byte
  // character starting at 10 gives boundary 10 and length 4, so false.
  boundary = LocalCharStart(text, at, boundary);
  return boundary == at || LocalCharLength(text, boundary) != 4;
}

}  // namespace

size_t FindText(std::string_view text, std::string_view part, size_t from) {
  // The boundary starts at `from`, which callers keep on a character boundary. Each later
  // candidate lies further right, so MayStartAt can keep advancing the same boundary instead of
  // reparsing from 0.
  size_t boundary = from;
  for (size_t at = text.find(part, from); at != std::string_view::npos; at = text.find(part, at + 1)) {
    if (MayStartAt(text, at, boundary)) return at;
  }
  return std::string_view::npos;
}

size_t FindLastText(std::string_view text, std::string_view part) {
  // The loop stops after a candidate at 0, because rfind(part, at - 1) would wrap to npos, which
  // searches the whole text again and would never end. The boundary restarts at 0 for each
  // candidate, since candidates move left while MayStartAt only moves a boundary forward.
  for (size_t at = text.rfind(part); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : text.rfind(part, at - 1)) {
    size_t boundary = 0;
    if (MayStartAt(text, at, boundary)) return at;
  }
  return std::string_view::npos;
}

bool ContainsText(std::string_view text, std::string_view part) {
  return FindText(text, part) != std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  // An empty or all-blank text gives an empty view. Otherwise find_last_not_of cannot fail,
  // because at least the byte at `first` is not blank.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right) {
  const std::string l = ReplaceQuoteMarker(left);
  const std::string r = ReplaceQuoteMarker(right);
  // The right marker is searched only from the end of the left match, so a right marker before or
  // inside the left one is never used. Example: text a[b]c with left "[" and right "]" gives start
  // 2 and end 3, so the result is "b".
  size_t start = FindText(text, l);
  if (start == std::string_view::npos) return {};
  start += l.size();
  size_t end = FindText(text, r, start);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(start, end - start));
}

std::string TextLeftOf(std::string_view text, std::string_view marker) {
  size_t at = FindText(text, marker);
  // An empty marker gives "" even though FindText finds it at 0. Unlike TextBetween, TextLeftOf
  // and TextRightOf use their marker as given, with no "#引号" replacement.
  if (marker.empty() || at == std::string_view::npos) return {};
  return std::string(text.substr(0, at));
}

std::string TextRightOf(std::string_view text, std::string_view marker) {
  // Uses the last occurrence: text a=b=c with marker = gives c.
  size_t at = FindLastText(text, marker);
  if (marker.empty() || at == std::string_view::npos) return {};
  return std::string(text.substr(at + marker.size()));
}

int CountOccurrences(std::string_view text, std::string_view sub) {
  if (sub.empty() || sub.size() > text.size()) return 0;
  int count = 0;
  size_t boundary = 0;
  for (size_t i = 0; i + sub.size() <= text.size();) {
    size_t k = 0;
    while (k < sub.size() && LowerAscii(text[i + k]) == LowerAscii(sub[k])) ++k;
    // A full match, with ASCII letters compared case-insensitively, counts only when MayStartAt
    // accepts its start. The scan then jumps past the match, so matches never overlap: "aaaa" with
    // "aa" counts 2, not 3. The shared boundary moves forward along with i.
    if (k == sub.size() && MayStartAt(text, i, boundary)) {
      ++count;
      i += sub.size();
    } else {
      ++i;
    }
  }
  return count;
}

std::string NowTextOf(const std::tm& t) {
  char buffer[96];
  int n = std::snprintf(buffer, sizeof buffer, "%d年%d月%d日", t.tm_year + 1900, t.tm_mon + 1,
                        t.tm_mday);
  std::string out(buffer, n > 0 ? n : 0);
  // Only trailing zero parts are dropped. Non-zero seconds print all three parts, non-zero minutes
  // print hours and minutes, an hour alone prints hours, and midnight adds nothing. Example:
  // 15:00:00 gives "15时", and 00:30:00 gives "0时30分".
  if (t.tm_sec != 0) {
    n = std::snprintf(buffer, sizeof buffer, "%d时%d分%d秒", t.tm_hour, t.tm_min, t.tm_sec);
  } else if (t.tm_min != 0) {
    n = std::snprintf(buffer, sizeof buffer, "%d时%d分", t.tm_hour, t.tm_min);
  } else if (t.tm_hour != 0) {
    n = std::snprintf(buffer, sizeof buffer, "%d时", t.tm_hour);
  } else {
    n = 0;
  }
  out.append(buffer, n > 0 ? n : 0);
  return out;
}

std::string NowText() { return NowTextOf(ReadLocalClock().time); }

std::string TimestampTextOf(const std::tm& t, int millisecond) {
  long long days = DaysFromCivil(t.tm_year + 1900LL, static_cast<unsigned>(t.tm_mon + 1),
                                 static_cast<unsigned>(t.tm_mday));
  // Counts days as if the broken-down time were UTC, then subtracts eight hours, giving the Unix
  // time of a UTC+8 clock. Example: 1970-01-02 08:00:00 with millisecond 7 gives 86400 seconds and
  // the text "86400007".
  long long seconds = days * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec - 8 * 3600;
  char buffer[48];
  int n = std::snprintf(buffer, sizeof buffer, "%lld%03d", seconds, millisecond % 1000);
  return std::string(buffer, n > 0 ? n : 0);
}

std::string TimestampText() {
  LocalNow now = ReadLocalClock();
  return TimestampTextOf(now.time, now.millisecond);
}

void SeedRandom() { SeedRandom(TickCountMs()); }

void SeedRandom(std::uint32_t seed) { randomState.store(seed, std::memory_order_relaxed); }

int RandomInRange(int low, int high) {
  // Steps the linear congruential state, folds high bits into low ones with the shift-xor, then
  // reduces modulo the span. The span is computed in long long so that high - low + 1 cannot
  // overflow int. It is <= 0 only when high < low, which returns low. Because t is never negative,
  // the result stays in [low, high]; for example, 0 and 9 give t % 10.
  std::uint32_t next = randomState.load(std::memory_order_relaxed) * 214013u + 2531011u;
  randomState.store(next, std::memory_order_relaxed);
  const auto state = static_cast<std::int32_t>(next);
  const std::int32_t t = state ^ (state >> 15);  // arithmetic shift: the sign bits cancel
  const long long span = static_cast<long long>(high) - low + 1;
  if (span <= 0) return low;
  return static_cast<int>(low + t % span);
}

std::string RandomDigits(int count) {
  // Reseeds from the tick count on every call, so two calls within the same millisecond produce
  // the same digits.
  SeedRandom();
  std::string digits;
  for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + RandomInRange(0, 9)));
  return digits;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t group = 0;
  int filled = 0;
  for (char c : text) {
    int v = Base64Value(c);
    if (v < 0) continue;  // spaces, line breaks, "=" and anything outside the alphabet
    // Each alphabet character adds six bits. Four of them make 24 bits, which are written out as
    // three bytes, high byte first.
    group = (group << 6) | static_cast<std::uint32_t>(v);
    if (++filled == 4) {
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>(group >> 8));
      out.push_back(static_cast<char>(group));
      group = 0;
      filled = 0;
    }
  }
  // Handles the characters left after the last full group. Two characters carry 12 bits, whose top
  // 8 form one byte; three carry 18 bits, whose top 16 form two bytes; a single one (6 bits) makes
  // no byte. Example: "TQ==" gives T = 19 and Q = 16, so group is 1232, and 1232 >> 4 = 77, the
  // byte "M".
  if (filled == 2) {
    out.push_back(static_cast<char>(group >> 4));
  } else if (filled == 3) {
    out.push_back(static_cast<char>(group >> 10));
    out.push_back(static_cast<char>(group >> 2));
  }
  return out;
}

std::string UrlEncode(std::string_view local) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The local text is converted to UTF-8 first and each UTF-8 byte is tested, so a non-ASCII
  // character becomes several %XX triples. A space becomes %20 and "_" becomes %5F.
  for (char ch : LocalToUtf8(local)) {
    auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

std::string UrlDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" is decoded only when two hex digits follow it inside the text; otherwise it is copied
    // as is, so "%4G" and a closing "%4" stay unchanged. The bytes are read as UTF-8 only at the
    // end, so a character spread over several %XX triples is joined back together first.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return Utf8ToLocal(bytes);
}

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[16];
  // Md5Digest may load libcrypto on this first use. If the library is missing or the digest fails,
  // the result is "" rather than a partial hex string.
  if (!Md5Digest(bytes.data(), bytes.size(), digest)) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : digest) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
  }
  return out;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // Binary mode reads every byte up to end of file, with no line-ending conversion.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so an error during that flush shows up in the stream state
  // that is returned.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace qunbot
