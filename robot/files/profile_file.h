// ProfileFile: an INI file read and written with the Windows profile-function semantics.
//
// The file is a list of lines of code page 936 bytes, and this object keeps them so. Its methods
// take and give local text: names and values go into code page 936 on the way in (a character the
// code page lacks becomes "?", the euro sign 0x80) and back on the way out, so every rule below
// works on the file's own bytes. "[name]" opens a section; "key=value" lines belong to the section
// above them; every other line (comments, blanks, text without "=") is kept as it is and otherwise
// ignored. Section and key names compare without regard to the case of ASCII letters (never
// folding the second byte of a double-byte character); the first matching section and key win. A
// value read back loses the blanks around it and one pair of enclosing quotes ("…" or '…'); it is
// read whole, however long (earlier versions read at most kMaxValueBytes of it).
//
// Files come as an operator's editor saved them: code page 936 or UTF-8, with or without a UTF-8
// byte-order mark (also one put before code page 936 text), lines ended by CR LF, LF or a lone CR.
// Parse tells them apart by their bytes, never by a guess it keeps to itself: Form() says what it
// found. Without a byte-order mark a file is UTF-8 when it is well-formed UTF-8 holding a character
// of three or four bytes (every CJK character in UTF-8); else code page 936. A UTF-8 file is read
// as UTF-8: its lines are kept as code page 936 and, where a line holds a character that code page
// lacks, the line's exact text beside it, so a value reads back exactly until it is written. Text()
// and Save always write code page 936 with CR LF, as earlier versions wrote it.
//
// Writing replaces the first matching "key=value" line, or appends the key at the end of its
// section (or a new section at the end of the file); Save writes every line back, unknown ones
// included, whole or not at all (robot/files/durable_file.h). Values must not contain line breaks
// (Write drops everything from the first one).
//
// Threads: one object per thread; no locks. Load of a missing file gives an empty profile, as does
// one that cannot be read (then `problem` says why); Save returns why the file could not be
// written ("" when it was), the old file then being as it was.
#ifndef QUNBOT_ROBOT_FILES_PROFILE_FILE_H_
#define QUNBOT_ROBOT_FILES_PROFILE_FILE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qunbot {

// How a file's text was written: its encoding and which line ends it uses.
struct ProfileForm {
  enum class Encoding { kCp936, kUtf8, kUtf8WithBom, kCp936AfterBom };
  Encoding encoding = Encoding::kCp936;
  bool crLf = false, lf = false, cr = false;  // the line ends met
  // True for code page 936 with CR LF line ends (or none), the form earlier versions write.
  bool Plain() const { return encoding == Encoding::kCp936 && !lf && !cr; }
  // "UTF-8（带 BOM）编码，换行为 LF" and the like (local text).
  std::string Describe() const;
};

class ProfileFile {
 public:
  // The most bytes of a value that earlier versions read back (a 10,240-byte buffer).
  static constexpr size_t kMaxValueBytes = 10239;

  ProfileFile() = default;
  static ProfileFile Load(const std::filesystem::path& path, std::string* problem = nullptr);
  // The file's bytes, in any of the forms above.
  static ProfileFile Parse(const std::string& bytes);
  const ProfileForm& Form() const { return form_; }

  // The value of `key` in `section`; nullopt when the section or key is absent.
  std::optional<std::string> Read(const std::string& section, const std::string& key) const;
  // "" when absent (GetPrivateProfileString with an empty default).
  std::string ReadOr(const std::string& section, const std::string& key) const;
  void Write(const std::string& section, const std::string& key, const std::string& value);
  // What a value written by Write reads back as (first line, blanks and one pair of quotes off,
  // characters code page 936 lacks as "?").
  static std::string ReadBack(const std::string& written);
  // Removes the key's line; nothing when it is absent.
  void Remove(const std::string& section, const std::string& key);
  // Removes the section's header and every line up to the next section; nothing when absent.
  void RemoveSection(const std::string& section);

  // The file's bytes (code page 936, CR LF), as Save writes them.
  std::string Text() const;
  // "" when saved, else the reason.
  std::string Save(const std::filesystem::path& path) const;

 private:
  // Index of the section's header line, or -1 (the name in code page 936).
  int FindSection(const std::string& section) const;
  // Index of the key's line inside the section starting at `header`, or -1; `end` gets the
  // index after the section's last "key=value" or other non-blank line (the key in code page 936).
  int FindKey(int header, const std::string& key, int* end) const;

  struct Line {
    std::string bytes;  // code page 936, without the line end
    std::string exact;  // the line as local text where `bytes` lost a character, else empty
  };
  std::vector<Line> lines_;
  ProfileForm form_;
};

// True when two names (code page 936 bytes) are equal with ASCII letters folded (double-byte
// characters compared as is).
bool ProfileNamesEqual(const std::string& a, const std::string& b);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_PROFILE_FILE_H_
