// 配置.ini as an operator's editor may have saved it: code page 936 or UTF-8, with or without a
// byte-order mark, CR LF, LF or lone CR line ends, values longer than earlier versions read. Each
// is read as meant, its form is said in a note, and the next save writes code page 936 with CR LF
// that reads back the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "net/local_text_codec.h"
#include "net/text_helpers.h"
#include "robot/files/profile_file.h"
#include "robot/files/settings_file.h"

namespace qunbot::testing {
namespace {

namespace fs = std::filesystem;

enum class Encoding { kCp936, kUtf8, kUtf8Bom, kBomCp936 };

// The file's bytes: `lines` (local text) joined by `eol` in `encoding`.
std::string FileBytes(const std::vector<std::string>& lines, const std::string& eol,
                      Encoding encoding) {
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  switch (encoding) {
    case Encoding::kCp936:
      return LocalToCp936(text);
    case Encoding::kUtf8:
      return LocalToUtf8(text);
    case Encoding::kUtf8Bom:
      return "\xEF\xBB\xBF" + LocalToUtf8(text);
    case Encoding::kBomCp936:
      return "\xEF\xBB\xBF" + LocalToCp936(text);
  }
  return text;
}

std::string LongKeywords() {
  std::string stored;
  for (int i = 0; stored.size() < 30000; ++i) stored += "广告" + std::to_string(i) + "----";
  return stored;
}

// Every check box ticked at first, so a box the file turns off shows it was read.
Settings AllTicked() {
  Settings settings;
  for (const SettingSpec& spec : SettingTable()) {
    if (spec.kind == SettingKind::kCheckBox) settings.SetOn(spec.id, true);
  }
  return settings;
}

TEST(SettingsFormsTest, EachFormIsReadAsMeantSaidAndWrittenBackInCodePage936) {
  const std::string keywords = LongKeywords();
  const std::vector<std::string> lines = {
      "[选择框3]",   "选择框3=真", "[选择框13]",          "选择框13=假", "[选择框14]",
      "选择框14=假", "[新人文字]", "新人文字=欢迎新朋友", "[关键字]",    "关键字=" + keywords,
  };
  const struct {
    const char* name;
    Encoding encoding;
    const char* eol;
    const char* form;  // the note's words for the form; "" for the plain form (no note)
  } cases[] = {
      {"code page 936, CR LF", Encoding::kCp936, "\r\n", ""},
      {"code page 936, LF", Encoding::kCp936, "\n", "GBK（代码页 936）编码，换行为LF"},
      {"code page 936, CR", Encoding::kCp936, "\r", "GBK（代码页 936）编码，换行为CR"},
      {"UTF-8, CR LF", Encoding::kUtf8, "\r\n", "UTF-8（无 BOM）编码，换行为CR LF"},
      {"UTF-8 with BOM, LF", Encoding::kUtf8Bom, "\n", "UTF-8（带 BOM）编码，换行为LF"},
      {"BOM before code page 936", Encoding::kBomCp936, "\r\n",
       "GBK（代码页 936）编码，开头却有 UTF-8 的 BOM，换行为CR LF"},
  };
  const fs::path run = fs::temp_directory_path() / ("qunbot-forms-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    fs::remove_all(run);
    fs::create_directories(run);
    ASSERT_TRUE(WriteFileBytes(SettingsPath(run), FileBytes(lines, c.eol, c.encoding)));
    std::vector<std::string> notes;
    const Settings loaded = LoadSettingsFile(run, AllTicked(), &notes).settings;
    EXPECT_TRUE(loaded.On(Setting::kKeywordKick)) << c.name;
    EXPECT_FALSE(loaded.On(Setting::kInviteForbid)) << c.name;  // 非管理员拉人秒踢 stays off
    EXPECT_FALSE(loaded.On(Setting::kLengthKick)) << c.name;
    EXPECT_TRUE(loaded.On(Setting::kWelcomeOn)) << c.name;  // not in the file: as it was
    EXPECT_EQ(loaded.Text(Setting::kWelcomeText), "欢迎新朋友") << c.name;
    EXPECT_EQ(loaded.Text(Setting::kKeywords), DecodeKeywords(keywords))
        << c.name << ": read whole";
    const std::string form = c.form;
    EXPECT_EQ(notes,
              form.empty()
                  ? std::vector<std::string>{}
                  : std::vector<
                        std::string>{"配置.ini 是" + form +
                                     "，已按此读取；保存时写为 GBK（代码页 936）编码、CR LF 换行"})
        << c.name;

    ASSERT_EQ(SaveSettingsFile(run, {loaded, {}}), "") << c.name;
    const ProfileFile saved = ProfileFile::Load(SettingsPath(run));
    EXPECT_TRUE(saved.Form().Plain()) << c.name;
    EXPECT_EQ(saved.ReadOr("选择框13", "选择框13"), "假") << c.name;
    std::vector<std::string> again;
    EXPECT_EQ(LoadSettingsFile(run, AllTicked(), &again).settings, loaded) << c.name;
    EXPECT_TRUE(again.empty()) << c.name;
  }
  fs::remove_all(run);
}

// A UTF-8 file may hold characters code page 936 lacks: they are read exactly, and the save keeps
// them (the plain key gets "?", as earlier versions wrote such a character, and the whole-text key
// the character itself). A check box that is neither 真 nor 假 keeps its value and is named.
TEST(SettingsFormsTest, Utf8CharactersBeyondCodePage936AndOddCheckBoxes) {
  const fs::path run =
      fs::temp_directory_path() / ("qunbot-forms-utf8-" + std::to_string(::getpid()));
  fs::create_directories(run);
  const std::string welcome = Utf8ToLocal(FromU8(u8"欢迎 김민수 🎉"));
  ASSERT_TRUE(WriteFileBytes(SettingsPath(run),
                             FileBytes({"[新人文字]", "新人文字=" + welcome, "[选择框13]",
                                        "选择框13=是", "[选择框15]", "选择框15="},
                                       "\r\n", Encoding::kUtf8)));
  std::vector<std::string> notes;
  const Settings loaded = LoadSettingsFile(run, AllTicked(), &notes).settings;
  EXPECT_EQ(loaded.Text(Setting::kWelcomeText), welcome);
  EXPECT_TRUE(loaded.On(Setting::kInviteForbid));
  EXPECT_TRUE(loaded.On(Setting::kQrCodeKick));
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[1], "配置.ini [选择框13] 选择框13=是 既不是“真”也不是“假”，选择框_禁止保持原值");
  EXPECT_EQ(notes[2],
            "配置.ini [选择框15] 选择框15= 既不是“真”也不是“假”，选择框_二维码踢人保持原值");

  ASSERT_EQ(SaveSettingsFile(run, {loaded, {}}), "");
  const ProfileFile saved = ProfileFile::Load(SettingsPath(run));
  EXPECT_EQ(saved.ReadOr("新人文字", "新人文字"), "欢迎 ??? ?");
  EXPECT_EQ(LoadSettingsFile(run, Settings()).settings.Text(Setting::kWelcomeText), welcome);
  fs::remove_all(run);
}

}  // namespace
}  // namespace qunbot::testing
