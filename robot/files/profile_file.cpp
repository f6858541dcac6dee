/*
 * Keeps an INI file as its lines in code page 936 bytes and edits them in place, so lines it does
 * not touch are written back unchanged. Parse tells the encoding (a BOM, well-formed UTF-8 with a
 * wide character, else code page 936) and records which line breaks it met; UTF-8 lines are
 * converted to code page 936 and keep their exact text when the conversion loses characters. Read,
 * Write and Remove convert names to code page 936 and find sections and keys through FindSection
 * and FindKey, matching with ProfileNamesEqual; Save writes every line with CR LF through
 * WriteFileWhole.
 */
#include "robot/files/profile_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "net/local_text_codec.h"
#include "robot/files/durable_file.h"

namespace qunbot {
namespace {

// The range of first bytes of a code page 936 double-byte character.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trim(const std::string& text) {
  const char* blanks = " \t";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  // Only blanks and tabs are trimmed; CR and LF never occur inside a kept line.
  return text.substr(first, last - first + 1);
}

// The section name of a header line "[name]", or nullopt.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string trimmed = Trim(line);
  // Text after the closing bracket is ignored ("[a] x" is section "a"); a line without ']' is not
  // a header.
  if (trimmed.size() < 2 || trimmed.front() != '[') return std::nullopt;
  const size_t close = trimmed.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(trimmed.substr(1, close - 1));
}

bool SplitKeyLine(const std::string& line, std::string* key, std::string* value) {
  // Splits at the first '=', so a value may itself hold '='; the key is trimmed, the value stays
  // raw for CleanValue.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(line.substr(0, eq));
  if (value != nullptr) *value = line.substr(eq + 1);
  return true;
}

std::string CleanValue(const std::string& raw) {
  std::string value = Trim(raw);
  // Removes one pair of matching quotes, single or double: "\"a b\"" gives "a b", while "\"a'"
  // keeps its quotes.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// Cuts at the first CR or LF, so a written value can never add lines to the file.
std::string FirstLine(const std::string& value) { return value.substr(0, value.find_first_of("\r\n")); }

// True when `bytes` is well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF);
// `*wide` tells whether it holds a character of three or four bytes (every CJK character takes
// three).
bool IsUtf8(std::string_view bytes, bool* wide) {
  *wide = false;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Lead bytes C0, C1 and F5 to FF get length 0 and fail; each continuation byte must have the
    // form 10xxxxxx.
    const size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    const unsigned char second = bytes[i + 1];
    // These narrower ranges for the second byte reject overlong three- and four-byte forms, the
    // surrogates ED A0 to ED BF and values past U+10FFFF.
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F)) {
      return false;
    }
    *wide = *wide || length > 2;
    i += length;
  }
  return true;
}

}  // namespace

std::string ProfileForm::Describe() const {
  std::string text;
  switch (encoding) {
    case Encoding::kCp936:
      text = "GBK（代码页 936）编码";
      break;
    case Encoding::kUtf8:
      text = "UTF-8（无 BOM）编码";
      break;
    case Encoding::kUtf8WithBom:
      text = "UTF-8（带 BOM）编码";
      break;
    case Encoding::kCp936AfterBom:
      text = "GBK（代码页 936）编码，开头却有 UTF-8 的 BOM";
      break;
  }
  std::string ends;
  // Lists every kind of line break met, e.g. a file with both CR LF and LF reads "CR LF、LF".
  for (const auto& [met, name] :
       {std::pair{crLf, "CR LF"}, std::pair{lf, "LF"}, std::pair{cr, "CR"}}) {
    if (met) ends += (ends.empty() ? "" : "、") + std::string(name);
  }
  return text + "，换行为" + (ends.empty() ? std::string("（无）") : ends);
}

bool ProfileNamesEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The two bytes of a double-byte character are compared exactly and stepped over together, so
    // a trail byte that looks like an ASCII letter is not case-folded; single bytes compare ASCII
    // case-insensitively.
    if (IsLeadByte(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
  }
  return true;
}

ProfileFile ProfileFile::Load(const std::filesystem::path& path, std::string* problem) {
  std::error_code error;
  // A file that does not exist gives an empty profile and no problem; an error while checking is
  // reported below.
  if (!std::filesystem::exists(path, error) && !error) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (error || !in || in.bad()) {
    if (problem != nullptr) *problem = error ? error.message() : std::strerror(errno);
    return {};
  }
  return Parse(bytes.str());
}

ProfileFile ProfileFile::Parse(const std::string& bytes) {
  using Encoding = ProfileForm::Encoding;
  ProfileFile file;
  std::string_view text(bytes);
  // The BOM is stripped before the test; with a BOM, text that is not well-formed UTF-8 is taken
  // as code page 936.
  const bool bom = text.starts_with("\xEF\xBB\xBF");
  if (bom) text.remove_prefix(3);
  // Without a byte-order mark, UTF-8 is told by a character of three or four bytes: code page 936
  // text is well-formed UTF-8 only by chance, and then of two-byte sequences ("群" is C8 BA).
  bool wide = false;
  const bool utf8 = IsUtf8(text, &wide);
  file.form_.encoding = bom ? (utf8 ? Encoding::kUtf8WithBom : Encoding::kCp936AfterBom)
                            : (utf8 && wide ? Encoding::kUtf8 : Encoding::kCp936);
  const bool fromUtf8 =
      file.form_.encoding == Encoding::kUtf8 || file.form_.encoding == Encoding::kUtf8WithBom;
  // Line breaks are single bytes in both encodings (no byte of a code page 936 character is CR or
  // LF).
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    size_t next = end;
    if (end == std::string_view::npos) {
      end = next = text.size();
    } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      file.form_.crLf = true;
      next = end + 2;
    } else {
      (text[end] == '\r' ? file.form_.cr : file.form_.lf) = true;
      next = end + 1;
    }
    const std::string_view line = text.substr(start, end - start);
    Line kept;
    if (fromUtf8) {
      const std::string local = Utf8ToLocal(line);
      kept.bytes = LocalToCp936(local);
      // exact is kept only when the code page 936 bytes do not convert back to the same text, as
      // with a character code page 936 lacks.
      if (Cp936ToLocal(kept.bytes) != local) kept.exact = local;
    } else {
      kept.bytes = std::string(line);
    }
    file.lines_.push_back(std::move(kept));
    start = next;
  }
  return file;
}

int ProfileFile::FindSection(const std::string& section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionOf(lines_[i].bytes);
    if (name && ProfileNamesEqual(*name, section)) return static_cast<int>(i);
  }
  return -1;
}

int ProfileFile::FindKey(int header, const std::string& key, int* end) const {
  int found = -1;
  int last = header + 1;
  for (int i = header + 1; i < static_cast<int>(lines_.size()); ++i) {
    const std::string& line = lines_[i].bytes;
    if (SectionOf(line)) break;
    // `end` follows the last non-blank line of the section, so Write inserts a new key before the
    // blank lines that separate sections.
    if (!Trim(line).empty()) last = i + 1;
    std::string name;
    // Only the first line with the key counts; later duplicates are ignored by Read, Write and
    // Remove.
    if (found < 0 && SplitKeyLine(line, &name, nullptr) && ProfileNamesEqual(name, key)) found = i;
  }
  if (end != nullptr) *end = last;
  return found;
}

std::optional<std::string> ProfileFile::Read(const std::string& section, const std::string& key) const {
  const int header = FindSection(LocalToCp936(section));
  if (header < 0) return std::nullopt;
  const int line = FindKey(header, LocalToCp936(key), nullptr);
  if (line < 0) return std::nullopt;
  std::string name, value;
  const Line& found = lines_[line];
  if (!found.exact.empty()) {  // a UTF-8 file's line with characters code page 936 lacks
    SplitKeyLine(found.exact, &name, &value);
    return CleanValue(value);
  }
  SplitKeyLine(found.bytes, &name, &value);
  // The quotes are removed from the file's bytes before conversion to local text.
  return Cp936ToLocal(CleanValue(value));
}

std::string ProfileFile::ReadOr(const std::string& section, const std::string& key) const {
  return Read(section, key).value_or(std::string());
}

std::string ProfileFile::ReadBack(const std::string& written) {
  // Gives what Read returns after a Write of `written`: its first line only, through code page
  // 936, with one pair of quotes removed, so "\"a\"\r\nb" comes back as "a".
  return Cp936ToLocal(CleanValue(LocalToCp936(FirstLine(written))));
}

void ProfileFile::Write(const std::string& section, const std::string& key, const std::string& value) {
  const std::string fileSection = LocalToCp936(section);
  const std::string fileKey = LocalToCp936(key);
  const std::string line = fileKey + "=" + LocalToCp936(FirstLine(value));
  const int header = FindSection(fileSection);
  if (header < 0) {
    // A missing section is added at the end of the file with the key as its only line.
    lines_.push_back({"[" + fileSection + "]", {}});
    lines_.push_back({line, {}});
    return;
  }
  int end = 0;
  const int found = FindKey(header, fileKey, &end);
  if (found >= 0) {
    // The replaced line drops any exact UTF-8 text, so it is written in code page 936.
    lines_[found] = {line, {}};
  } else {
    lines_.insert(lines_.begin() + end, {line, {}});
  }
}

void ProfileFile::Remove(const std::string& section, const std::string& key) {
  const int header = FindSection(LocalToCp936(section));
  if (header < 0) return;
  const int found = FindKey(header, LocalToCp936(key), nullptr);
  // Only the first line with the key is removed.
  if (found >= 0) lines_.erase(lines_.begin() + found);
}

void ProfileFile::RemoveSection(const std::string& section) {
  const int header = FindSection(LocalToCp936(section));
  if (header < 0) return;
  // Removes the header and every line up to the next header, blank lines included.
  size_t end = header + 1;
  while (end < lines_.size() && !SectionOf(lines_[end].bytes)) ++end;
  lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<long>(end));
}

std::string ProfileFile::Text() const {
  std::string text;
  // Every line, the last included, gets CR LF whatever breaks the file was read with; the form
  // read is kept for Describe.
  for (const Line& line : lines_) text += line.bytes + "\r\n";
  return text;
}

std::string ProfileFile::Save(const std::filesystem::path& path) const {
  // The file is replaced whole through a temporary file, so a failed save leaves the old one as it
  // was.
  return WriteFileWhole(path, Text());
}

}  // namespace qunbot
