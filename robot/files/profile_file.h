// ProfileFile: an INI file read and written with the Windows profile-function semantics.
//
// The file is a list of lines of code page 936 bytes (CR LF or LF), and this object keeps them
// so. Its methods take and give local text: names and values go into code page 936 on the way in
// (a character the code page lacks becomes "?", the euro sign 0x80) and back on the way out, so
// every rule below works on the file's own bytes. "[name]" opens a section; "key=value" lines
// belong to the section above them; every other line (comments, blanks, text without "=") is
// kept as it is and otherwise ignored. Section and key names compare without regard to the case
// of ASCII letters (never folding the second byte of a double-byte character); the first matching
// section and key win. A value read back loses the blanks around it and one pair of enclosing
// quotes ("…" or '…'), and is cut to 10,239 bytes of code page 936 without splitting a
// double-byte character, as a 10,240-byte buffer would be.
//
// Writing replaces the first matching "key=value" line, or appends the key at the end of its
// section (or a new section at the end of the file); Save writes every line back, unknown ones
// included. Values must not contain line breaks (Write drops everything from the first one).
//
// Threads: one object per thread; no locks. Load of a missing or unreadable file gives an empty
// profile; Save returns false when the file cannot be written (the caller may ignore it).
#ifndef QUNBOT_ROBOT_FILES_PROFILE_FILE_H_
#define QUNBOT_ROBOT_FILES_PROFILE_FILE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qunbot {

class ProfileFile {
 public:
  static constexpr size_t kMaxValueBytes = 10239;

  ProfileFile() = default;
  static ProfileFile Load(const std::filesystem::path& path);
  // The file's bytes (code page 936).
  static ProfileFile Parse(const std::string& bytes);

  // The value of `key` in `section`; nullopt when the section or key is absent.
  std::optional<std::string> Read(const std::string& section, const std::string& key) const;
  // "" when absent (GetPrivateProfileString with an empty default).
  std::string ReadOr(const std::string& section, const std::string& key) const;
  void Write(const std::string& section, const std::string& key, const std::string& value);
  // What a value written by Write reads back as (first line, blanks and one pair of quotes off,
  // cut to the buffer).
  static std::string ReadBack(const std::string& written);
  // Removes the key's line; nothing when it is absent.
  void Remove(const std::string& section, const std::string& key);
  // Removes the section's header and every line up to the next section; nothing when absent.
  void RemoveSection(const std::string& section);

  // The file's bytes (code page 936), as Save writes them.
  std::string Text() const;
  bool Save(const std::filesystem::path& path) const;

 private:
  // Index of the section's header line, or -1 (the name in code page 936).
  int FindSection(const std::string& section) const;
  // Index of the key's line inside the section starting at `header`, or -1; `end` gets the
  // index after the section's last "key=value" or other non-blank line (the key in code page 936).
  int FindKey(int header, const std::string& key, int* end) const;

  std::vector<std::string> lines_;  // code page 936, without line ends
};

// True when two names (code page 936 bytes) are equal with ASCII letters folded (double-byte
// characters compared as is).
bool ProfileNamesEqual(const std::string& a, const std::string& b);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_PROFILE_FILE_H_
