#include "robot/files/profile_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "net/local_text_codec.h"

namespace qunbot {
namespace {

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trim(const std::string& text) {
  const char* blanks = " \t";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The length of the longest prefix of at most `limit` bytes that ends on a character boundary.
size_t CutWithoutSplitting(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t i = 0;
  while (i < limit) {
    const size_t step = (IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

// The section name of a header line "[name]", or nullopt.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '[') return std::nullopt;
  const size_t close = trimmed.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(trimmed.substr(1, close - 1));
}

bool SplitKeyLine(const std::string& line, std::string* key, std::string* value) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(line.substr(0, eq));
  if (value != nullptr) *value = line.substr(eq + 1);
  return true;
}

std::string CleanValue(const std::string& raw) {
  std::string value = Trim(raw);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  value.resize(CutWithoutSplitting(value, ProfileFile::kMaxValueBytes));
  return value;
}

std::string FirstLine(const std::string& value) { return value.substr(0, value.find_first_of("\r\n")); }

}  // namespace

bool ProfileNamesEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (IsLeadByte(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
  }
  return true;
}

ProfileFile ProfileFile::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return Parse(bytes.str());
}

ProfileFile ProfileFile::Parse(const std::string& bytes) {
  ProfileFile file;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    file.lines_.push_back(std::move(line));
    start = end + 1;
  }
  return file;
}

int ProfileFile::FindSection(const std::string& section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionOf(lines_[i]);
    if (name && ProfileNamesEqual(*name, section)) return static_cast<int>(i);
  }
  return -1;
}

int ProfileFile::FindKey(int header, const std::string& key, int* end) const {
  int found = -1;
  int last = header + 1;
  for (int i = header + 1; i < static_cast<int>(lines_.size()); ++i) {
    if (SectionOf(lines_[i])) break;
    if (!Trim(lines_[i]).empty()) last = i + 1;
    std::string name;
    if (found < 0 && SplitKeyLine(lines_[i], &name, nullptr) && ProfileNamesEqual(name, key)) found = i;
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
  SplitKeyLine(lines_[line], &name, &value);
  return Cp936ToLocal(CleanValue(value));
}

std::string ProfileFile::ReadOr(const std::string& section, const std::string& key) const {
  return Read(section, key).value_or(std::string());
}

std::string ProfileFile::ReadBack(const std::string& written) {
  return Cp936ToLocal(CleanValue(LocalToCp936(FirstLine(written))));
}

void ProfileFile::Write(const std::string& section, const std::string& key, const std::string& value) {
  const std::string fileSection = LocalToCp936(section);
  const std::string fileKey = LocalToCp936(key);
  const std::string line = fileKey + "=" + LocalToCp936(FirstLine(value));
  const int header = FindSection(fileSection);
  if (header < 0) {
    lines_.push_back("[" + fileSection + "]");
    lines_.push_back(line);
    return;
  }
  int end = 0;
  const int found = FindKey(header, fileKey, &end);
  if (found >= 0) {
    lines_[found] = line;
  } else {
    lines_.insert(lines_.begin() + end, line);
  }
}

void ProfileFile::Remove(const std::string& section, const std::string& key) {
  const int header = FindSection(LocalToCp936(section));
  if (header < 0) return;
  const int found = FindKey(header, LocalToCp936(key), nullptr);
  if (found >= 0) lines_.erase(lines_.begin() + found);
}

void ProfileFile::RemoveSection(const std::string& section) {
  const int header = FindSection(LocalToCp936(section));
  if (header < 0) return;
  size_t end = header + 1;
  while (end < lines_.size() && !SectionOf(lines_[end])) ++end;
  lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<long>(end));
}

std::string ProfileFile::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\r\n";
  return text;
}

bool ProfileFile::Save(const std::filesystem::path& path) const {
  // Write beside the file and rename over it, so that an interrupted save keeps the old settings.
  std::filesystem::path temp = path;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) {
      out << Text();
      out.close();
      std::error_code error;
      if (out && (std::filesystem::rename(temp, path, error), !error)) return true;
    }
  }
  std::error_code ignored;
  std::filesystem::remove(temp, ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << Text();
  return static_cast<bool>(out.flush());
}

}  // namespace qunbot
