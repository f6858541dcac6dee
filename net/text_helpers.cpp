#include "net/text_helpers.h"

namespace qunbot {

std::string TextBetween(std::string_view, std::string_view, std::string_view) { return {}; }
std::string TextLeftOf(std::string_view, std::string_view) { return {}; }
std::string TextRightOf(std::string_view, std::string_view) { return {}; }
int CountOccurrences(std::string_view, std::string_view) { return 0; }
std::string NowText() { return {}; }
std::string NowTextOf(const std::tm&) { return {}; }
std::string TimestampText() { return {}; }
std::string TimestampTextOf(const std::tm&, int) { return {}; }
void SeedRandom() {}
void SeedRandom(std::uint32_t) {}
int RandomInRange(int low, int) { return low; }
std::string RandomDigits(int) { return {}; }
std::string Base64Decode(std::string_view) { return {}; }
std::string Utf8BytesToLocal(std::string_view) { return {}; }
std::string LocalToUtf8(std::string_view) { return {}; }
std::string Utf8ToLocal(std::string_view) { return {}; }
std::u16string LocalToUtf16(std::string_view) { return {}; }
std::string Utf16ToLocal(std::u16string_view) { return {}; }
std::string FromU8(std::u8string_view s) { return std::string(s.begin(), s.end()); }
std::string UrlEncode(std::string_view) { return {}; }
std::string UrlDecode(std::string_view) { return {}; }
std::string Md5Hex(std::string_view) { return {}; }
std::string ReadFileBytes(const std::filesystem::path&) { return {}; }
bool WriteFileBytes(const std::filesystem::path&, std::string_view) { return false; }

}  // namespace qunbot
