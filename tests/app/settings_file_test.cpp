// 配置.ini: the profile file's semantics, the settings' round trip and the stored forms.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <map>

#include "app/profile_file.h"
#include "app/served_lists_file.h"
#include "app/settings_file.h"
#include "net/text_helpers.h"
#include "robot/window_port.h"

namespace qunbot {
namespace {

std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

// The controls as plain values, enough for the settings.
class ControlsPort : public WindowPort {
 public:
  std::map<std::string, std::string> texts;
  std::map<std::string, bool> checks;
  std::string ControlText(const std::string& c) override { return texts[c]; }
  void SetControlText(const std::string& c, const std::string& t) override { texts[c] = t; }
  bool IsChecked(const std::string& c) override { return checks[c]; }
  void SetChecked(const std::string& c, bool v) override { checks[c] = v; }
  int RowCount(const std::string&) override { return 0; }
  std::string CellText(const std::string&, int, int) override { return {}; }
  void SetCellText(const std::string&, int, int, const std::string&) override {}
  bool IsRowTicked(const std::string&, int) override { return false; }
  void SetRowTicked(const std::string&, int, bool) override {}
  int AppendRow(const std::string&, const std::string&) override { return 0; }
  void DeleteRow(const std::string&, int) override {}
  void DeleteAllRows(const std::string&) override {}
  void DeleteMatchingRows(const std::string&, const std::vector<std::pair<int, std::string>>&) override {}
  void AppendLog(const std::string&) override {}
  bool AddTrayIcon(const std::string&) override { return false; }
  bool ShowBalloon(const std::string&, const std::string&, int) override { return false; }
  void PlayAlertSound() override {}
  void SetTitle(const std::string&) override {}
  void SetTimerInterval(const std::string&, int) override {}
  void ShowPicture(const std::string&, const std::string&) override {}
  int NoticeBox(int, const std::string&) override { return 1; }
  void PumpingWait(double) override {}
};

TEST(ProfileFileTest, WindowsProfileSemantics) {
  ProfileFile file = ProfileFile::Parse(
      "; a comment\r\n[Alpha]\r\nkey = spaced value \r\nKEY=second\r\nquoted=\"  q  \"\r\n"
      "[alpha]\r\nkey=later section\r\n[Beta]\r\nx=1\r\n");
  EXPECT_EQ(file.ReadOr("ALPHA", "Key"), "spaced value");  // names fold ASCII case; first wins
  EXPECT_EQ(file.ReadOr("alpha", "quoted"), "  q  ");      // one pair of quotes comes off
  EXPECT_FALSE(file.Read("Alpha", "missing").has_value());
  EXPECT_FALSE(file.Read("Gamma", "x").has_value());

  file.Write("alpha", "KEY", "new");  // replaces the first match in place
  file.Write("Beta", "y", "2");       // appended at the end of its section
  file.Write("Gamma", "z", "line one\r\nline two");
  EXPECT_EQ(file.Text(),
            "; a comment\r\n[Alpha]\r\nKEY=new\r\nKEY=second\r\nquoted=\"  q  \"\r\n"
            "[alpha]\r\nkey=later section\r\n[Beta]\r\nx=1\r\ny=2\r\n[Gamma]\r\nz=line one\r\n");

  // Double-byte names: the second byte of a character is never folded ("\x81\x41" vs "\x81\x61").
  EXPECT_FALSE(ProfileNamesEqual("\x81\x41", "\x81\x61"));
  EXPECT_TRUE(ProfileNamesEqual(L("选择框3") + "A", L("选择框3") + "a"));
}

TEST(ProfileFileTest, LongValuesAreCutToTheBufferWithoutSplittingACharacter) {
  const std::string wide = L("群");  // two bytes
  const struct {
    std::string value;
    size_t expected;
  } cases[] = {
      {std::string(10239, 'a'), 10239},
      {std::string(10240, 'a'), 10239},
      {std::string(10238, 'a') + wide, 10238},  // the character would end at byte 10,240
      {std::string(10237, 'a') + wide, 10239},
  };
  for (const auto& c : cases) {
    ProfileFile file;
    file.Write("s", "k", c.value);
    EXPECT_EQ(ProfileFile::Parse(file.Text()).ReadOr("s", "k").size(), c.expected);
  }
}

TEST(SettingsFileTest, KeywordListForm) {
  const struct {
    const char* text;
    const char* stored;
    const char* loaded;
  } cases[] = {
      {"招兼职\r\n招代理", "招兼职----招代理----", "招兼职\r\n招代理\r\n"},
      {"abc", "abc", "abc"},
      {"", "", ""},
      {"a\r\n\r\nb\r\n", "a--------b----", "a\r\n\r\nb\r\n"},
      {"招----代理", "招----代理", "招\r\n代理"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeKeywords(L(c.text)), L(c.stored)) << c.text;
    EXPECT_EQ(DecodeKeywords(L(c.stored)), L(c.loaded)) << c.text;
  }
}

TEST(SettingsFileTest, RoundTripKeepsEveryTextExactlyIncludingLineBreaks) {
  QTemporaryDir dir;
  const std::filesystem::path run(dir.path().toStdString());
  ControlsPort saved;
  bool tick = false;
  for (const SettingEntry& entry : SettingsTable()) {
    saved.checks[entry.control] = (tick = !tick);
    saved.texts[entry.control] = entry.key + L(" 值");
  }
  saved.texts[L("编辑框_好友文字")] = L("第一行\r\n第二行\\n \"引号\"\r\n");
  saved.texts[L("编辑框_新人文字")] = L("  前后空格  ");
  saved.texts[L("编辑框_人数文字")] = L(" 欢迎 \r\n  第二行 ");       // blanks around the first line
  saved.texts[L("编辑框_定时文字")] = L("\"引号\"\r\n第二行");    // a first line in quotes
  saved.texts[L("编辑框2")] = L("招兼职\r\n招代理\r\n");
  ASSERT_TRUE(SaveSettingsFile(run, saved));

  ControlsPort loaded;
  LoadSettingsFile(run, loaded);
  for (const SettingEntry& entry : SettingsTable()) {
    if (entry.kind == SettingKind::kCheckBox) {
      EXPECT_EQ(loaded.checks[entry.control], saved.checks[entry.control]) << entry.key;
    } else if (entry.control != L("编辑框_新人文字")) {
      EXPECT_EQ(loaded.texts[entry.control], saved.texts[entry.control]) << LocalToUtf8(entry.key);
    }
  }
  // A single-line text keeps the profile's own rule: the blanks around it come off.
  EXPECT_EQ(loaded.texts[L("编辑框_新人文字")], L("前后空格"));

  // The plain key keeps the first line, so a reader of the plain layout sees what it always saw.
  const ProfileFile file = ProfileFile::Load(SettingsPath(run));
  EXPECT_EQ(file.ReadOr(L("好友文字"), L("好友文字")), L("第一行"));
  EXPECT_EQ(file.ReadOr(L("关键字"), L("关键字")), L("招兼职----招代理----"));

  // A fresh file holds 关键字 first (emptied before everything else), then the table's order.
  std::vector<std::string> sections, expected{L("关键字")};
  const std::string text = file.Text();
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    if (text[start] == '[') sections.push_back(text.substr(start + 1, text.find(']', start) - start - 1));
  }
  for (const SettingEntry& entry : SettingsTable()) {
    if (entry.kind != SettingKind::kKeywords) expected.push_back(entry.key);
  }
  EXPECT_EQ(sections, expected);
}

TEST(SettingsFileTest, FilesOfEarlierRunsLoadAsBefore) {
  QTemporaryDir dir;
  const std::filesystem::path run(dir.path().toStdString());
  // An earlier run's file: a two-line text written unchanged, odd check-box values, no 违规.
  const std::string earlier = L("[选择框3]\r\n选择框3=1\r\n[选择框4]\r\n选择框4=假\r\n[选择框5]\r\n选择框5=\r\n"
                                "[好友文字]\r\n好友文字=第一行\r\n第二行\r\n[关键字]\r\n关键字=a----b\r\n"
                                "[其他]\r\n其他=保留\r\n");
  std::ofstream(SettingsPath(run), std::ios::binary) << earlier;

  ControlsPort port;
  port.texts[L("编辑框_违规")] = L("因违规被移除群聊");
  LoadSettingsFile(run, port);
  EXPECT_TRUE(port.checks[L("选择框_关键字踢人")]);
  EXPECT_FALSE(port.checks[L("选择框_好友")]);
  EXPECT_TRUE(port.checks[L("选择框_人数")]);  // an empty value checks, as always
  EXPECT_EQ(port.checks.count(L("选择框_新人")), 0u);  // an absent key leaves the box alone
  EXPECT_EQ(port.texts[L("编辑框_好友文字")], L("第一行"));
  EXPECT_EQ(port.texts[L("编辑框_违规")], L("因违规被移除群聊"));  // and the text as it was
  EXPECT_EQ(port.texts[L("编辑框2")], "a\r\nb");

  // A stale whole text (the plain key was changed by another program) gives way to the plain key.
  ProfileFile file = ProfileFile::Load(SettingsPath(run));
  file.Write(L("定时文字"), L("定时文字"), L("别的"));
  file.Write(L("定时文字"), L("定时文字_全文"), EncodeWholeText(L("旧\r\n文字")));
  ASSERT_TRUE(file.Save(SettingsPath(run)));
  LoadSettingsFile(run, port);
  EXPECT_EQ(port.texts[L("编辑框_定时文字")], L("别的"));

  // Saving keeps the lines it does not know.
  ASSERT_TRUE(SaveSettingsFile(run, port));
  EXPECT_EQ(ProfileFile::Load(SettingsPath(run)).ReadOr(L("其他"), L("其他")), L("保留"));
}

TEST(SettingsFileTest, MissingFileLeavesEveryControlAsTheFormMadeIt) {
  QTemporaryDir dir;
  ControlsPort port;
  for (const SettingEntry& entry : SettingsTable()) port.texts[entry.control] = "x";
  LoadSettingsFile(std::filesystem::path(dir.path().toStdString()) / "missing", port);
  for (const SettingEntry& entry : SettingsTable()) {
    EXPECT_EQ(port.texts[entry.control], "x") << LocalToUtf8(entry.key);
    EXPECT_EQ(port.checks.count(entry.control), 0u) << LocalToUtf8(entry.key);
  }
}

// Values longer than the profile's read buffer come back whole; the plain key still holds what an
// older version reads (cut by its buffer), and a plain key changed by such a version wins.
TEST(SettingsFileTest, LongValuesRoundTripWhole) {
  QTemporaryDir dir;
  const std::filesystem::path run(dir.path().toStdString());
  std::string keywords;
  for (int i = 0; i < 20000; ++i) keywords += L("广告词") + std::to_string(i) + (i % 7 == 0 ? "\\" : "") + "\r\n";
  std::string longText = L("很长的欢迎词 ");
  while (longText.size() < 30000) longText += L("欢迎“新朋友”\\ ");
  ControlsPort saved;
  saved.texts[L("编辑框2")] = keywords;
  saved.texts[L("编辑框_新人文字")] = longText;
  saved.texts[L("编辑框_好友文字")] = longText + "\r\n" + L("第二行");
  for (int round = 0; round < 2; ++round) {  // saved, loaded, saved again, loaded again
    ASSERT_TRUE(SaveSettingsFile(run, saved));
    ControlsPort loaded;
    LoadSettingsFile(run, loaded);
    for (const char* control : {"编辑框2", "编辑框_新人文字", "编辑框_好友文字"}) {
      EXPECT_EQ(loaded.texts[L(control)], saved.texts[L(control)]) << control << " round " << round;
    }
    saved = loaded;
  }
  const ProfileFile file = ProfileFile::Load(SettingsPath(run));
  EXPECT_EQ(file.ReadOr(L("关键字"), L("关键字")), ProfileFile::ReadBack(EncodeKeywords(keywords)));
  EXPECT_TRUE(file.Read(L("关键字"), L("关键字_全文3")).has_value());

  // A shorter list saved later leaves no stale pieces behind.
  saved.texts[L("编辑框2")] = L("招代理");
  ASSERT_TRUE(SaveSettingsFile(run, saved));
  EXPECT_FALSE(ProfileFile::Load(SettingsPath(run)).Read(L("关键字"), L("关键字_全文")).has_value());

  // An older version that read the cut list and saved it back: its plain key wins.
  saved.texts[L("编辑框2")] = keywords;
  ASSERT_TRUE(SaveSettingsFile(run, saved));
  ProfileFile older = ProfileFile::Load(SettingsPath(run));
  older.Write(L("关键字"), L("关键字"), L("招兼职----"));
  ASSERT_TRUE(older.Save(SettingsPath(run)));
  ControlsPort loaded;
  LoadSettingsFile(run, loaded);
  EXPECT_EQ(loaded.texts[L("编辑框2")], L("招兼职\r\n"));
}

// The served groups and admins sit beside the settings in sections of their own; names come back
// exactly, a shorter list leaves nothing stale, and the settings and other lines stay as they were.
TEST(ServedListsFileTest, RoundTripBesideTheSettings) {
  QTemporaryDir dir;
  const std::filesystem::path run(dir.path().toStdString());
  std::ofstream(SettingsPath(run), std::ios::binary) << L("[选择框3]\r\n选择框3=真\r\n[其他]\r\n其他=保留\r\n");
  const ServedLists lists{{L("测试群"), L("  空格 群 "), L("\"引号\"群"), L("反\\斜线----群"), L("测试群")},
                          {{L("测试群"), L("老板")}, {L("别的群"), L(" 管家 ")}}};
  ASSERT_TRUE(SaveServedListsFile(run, lists));
  EXPECT_EQ(LoadServedListsFile(run), lists);

  ASSERT_TRUE(SaveServedListsFile(run, {{L("别的群")}, {}}));
  EXPECT_EQ(LoadServedListsFile(run), (ServedLists{{L("别的群")}, {}}));
  const ProfileFile file = ProfileFile::Load(SettingsPath(run));
  EXPECT_FALSE(file.Read(L("勾选的群"), "2").has_value());
  EXPECT_NE(file.Text().find(L("[勾选的群]\r\n数量=1\r\n1=\"别的群\"\r\n")), std::string::npos);  // readable
  EXPECT_EQ(file.ReadOr(L("选择框3"), L("选择框3")), L("真"));
  EXPECT_EQ(file.ReadOr(L("其他"), L("其他")), L("保留"));

  // Saving the settings keeps the lists; a file without the sections has none.
  ControlsPort port;
  ASSERT_TRUE(SaveSettingsFile(run, port));
  EXPECT_EQ(LoadServedListsFile(run), (ServedLists{{L("别的群")}, {}}));
  EXPECT_EQ(LoadServedListsFile(run / "missing"), ServedLists{});
}

}  // namespace
}  // namespace qunbot
