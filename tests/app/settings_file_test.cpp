// 配置.ini: the profile file's semantics, the settings' round trip and the stored forms.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <map>

#include "robot/files/profile_file.h"
#include "robot/files/served_lists_file.h"
#include "robot/files/settings_file.h"
#include "net/text_helpers.h"

namespace qunbot {
namespace {

std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

// A setting by its control's name (the literals here are UTF-8).
Setting S(const char* control) { return *SettingOfControl(L(control)); }

bool Saved(const SettingSpec& spec) { return *spec.key != '\0'; }

// 配置.ini written and read the robot's way (the lists beside the settings).
bool Save(const std::filesystem::path& run, const Settings& settings,
          const ServedLists& lists = {}) {
  return SaveSettingsFile(run, {settings, lists}).empty();
}
Settings Load(const std::filesystem::path& run, Settings settings = {}) {
  return LoadSettingsFile(run, std::move(settings)).settings;
}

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

// Earlier versions read at most 10,239 bytes of a value; this one reads every value whole.
TEST(ProfileFileTest, LongValuesAreReadWhole) {
  const std::string wide = L("群");  // two bytes
  for (const std::string& value :
       {std::string(10239, 'a'), std::string(10240, 'a'), std::string(10238, 'a') + wide,
        std::string(100000, 'b') + wide}) {
    ProfileFile file;
    file.Write("s", "k", value);
    EXPECT_EQ(ProfileFile::Parse(file.Text()).ReadOr("s", "k"), value);
    EXPECT_EQ(ProfileFile::ReadBack(value), value);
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
  Settings saved;
  bool tick = false;
  for (const SettingSpec& spec : SettingTable()) {
    if (!Saved(spec)) continue;
    if (spec.kind == SettingKind::kCheckBox) saved.SetOn(spec.id, tick = !tick);
    if (spec.kind != SettingKind::kCheckBox) saved.SetText(spec.id, spec.key + L(" 值"));
  }
  saved.SetText(S("编辑框_好友文字"), L("第一行\r\n第二行\\n \"引号\"\r\n"));
  saved.SetText(S("编辑框_新人文字"), L("  前后空格  "));
  saved.SetText(S("编辑框_人数文字"), L(" 欢迎 \r\n  第二行 "));       // blanks around the first line
  saved.SetText(S("编辑框_定时文字"), L("\"引号\"\r\n第二行"));    // a first line in quotes
  saved.SetText(S("编辑框2"), L("招兼职\r\n招代理\r\n"));
  ASSERT_TRUE(Save(run, saved));

  Settings loaded = Load(run);
  for (const SettingSpec& spec : SettingTable()) {
    if (!Saved(spec)) continue;
    if (spec.kind == SettingKind::kCheckBox) {
      EXPECT_EQ(loaded.On(spec.id), saved.On(spec.id)) << LocalToUtf8(spec.key);
    } else if (spec.id != S("编辑框_新人文字")) {
      EXPECT_EQ(loaded.Text(spec.id), saved.Text(spec.id)) << LocalToUtf8(spec.key);
    }
  }
  // A single-line text keeps the profile's own rule: the blanks around it come off.
  EXPECT_EQ(loaded.Text(S("编辑框_新人文字")), L("前后空格"));

  // The plain key keeps the first line, so a reader of the plain layout sees what it always saw.
  const ProfileFile file = ProfileFile::Load(SettingsPath(run));
  EXPECT_EQ(file.ReadOr(L("好友文字"), L("好友文字")), L("第一行"));
  EXPECT_EQ(file.ReadOr(L("关键字"), L("关键字")), L("招兼职----招代理----"));

  // A fresh file holds 关键字 first (emptied before everything else), then the table's order, then
  // the served lists.
  std::vector<std::string> sections, expected{L("关键字")};
  const std::string text = file.Text();
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    if (text[start] == '[') sections.push_back(text.substr(start + 1, text.find(']', start) - start - 1));
  }
  for (const SettingSpec& spec : SettingTable()) {
    if (Saved(spec) && spec.id != Setting::kKeywords) expected.push_back(spec.key);
  }
  expected.push_back(L("勾选的群"));
  expected.push_back(L("管理员名单"));
  EXPECT_EQ(sections, expected);
}

// An earlier run's file loads as before, except a check box whose value is neither 真 nor 假: it
// keeps the value it had (never switching a rule on) and a note names it.
TEST(SettingsFileTest, FilesOfEarlierRunsLoadAsBefore) {
  QTemporaryDir dir;
  const std::filesystem::path run(dir.path().toStdString());
  // An earlier run's file: a two-line text written unchanged, odd check-box values, no 违规.
  const std::string earlier =
      L("[选择框3]\r\n选择框3=1\r\n[选择框4]\r\n选择框4=假\r\n[选择框5]\r\n选择框5=\r\n"
        "[选择框6]\r\n选择框6=真\r\n"
        "[好友文字]\r\n好友文字=第一行\r\n第二行\r\n[关键字]\r\n关键字=a----b\r\n"
        "[其他]\r\n其他=保留\r\n");
  std::ofstream(SettingsPath(run), std::ios::binary) << earlier;

  Settings form;
  form.SetOn(S("选择框_新人"), true);
  form.SetOn(S("选择框_人数"), true);
  std::vector<std::string> notes;
  Settings port = LoadSettingsFile(run, form, &notes).settings;
  EXPECT_FALSE(port.On(S("选择框_关键字踢人")));  // "1": kept as it was
  EXPECT_FALSE(port.On(S("选择框_好友")));
  EXPECT_TRUE(port.On(S("选择框_人数")));  // empty: kept as it was
  EXPECT_TRUE(port.On(S("选择框_定时")));
  EXPECT_TRUE(port.On(S("选择框_新人")));  // an absent key leaves the box alone
  EXPECT_EQ(port.Text(S("编辑框_好友文字")), L("第一行"));
  EXPECT_EQ(port.Text(S("编辑框_违规")), L("因违规被移除群聊"));  // and the text as it was
  EXPECT_EQ(port.Text(S("编辑框2")), "a\r\nb");
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                L("配置.ini [选择框3] 选择框3=1 既不是“真”也不是“假”，选择框_关键字踢人保持原值"),
                L("配置.ini [选择框5] 选择框5= 既不是“真”也不是“假”，选择框_人数保持原值")}));

  // A stale whole text (the plain key was changed by another program) gives way to the plain key.
  ProfileFile file = ProfileFile::Load(SettingsPath(run));
  file.Write(L("定时文字"), L("定时文字"), L("别的"));
  file.Write(L("定时文字"), L("定时文字_全文"), EncodeWholeText(L("旧\r\n文字")));
  ASSERT_EQ(file.Save(SettingsPath(run)), "");
  port = Load(run, port);
  EXPECT_EQ(port.Text(S("编辑框_定时文字")), L("别的"));

  // Saving keeps the lines it does not know.
  ASSERT_TRUE(Save(run, port));
  EXPECT_EQ(ProfileFile::Load(SettingsPath(run)).ReadOr(L("其他"), L("其他")), L("保留"));
}

TEST(SettingsFileTest, MissingFileLeavesEveryControlAsTheFormMadeIt) {
  QTemporaryDir dir;
  const Settings form;  // as the form makes them: initial texts, every box unticked
  std::vector<std::string> notes;
  const SettingsContent loaded = LoadSettingsFile(
      std::filesystem::path(dir.path().toStdString()) / "missing", Settings(), &notes);
  const Settings& port = loaded.settings;
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(loaded.lists, ServedLists{});
  EXPECT_EQ(port, form);
  EXPECT_EQ(port.Text(S("编辑框_字数")), "200");
  EXPECT_EQ(port.Text(S("编辑框_违规")), L("因违规被移除群聊"));
  for (const SettingSpec& spec : SettingTable()) EXPECT_FALSE(port.On(spec.id)) << LocalToUtf8(spec.control);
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
  Settings saved;
  saved.SetText(S("编辑框2"), keywords);
  saved.SetText(S("编辑框_新人文字"), longText);
  saved.SetText(S("编辑框_好友文字"), longText + "\r\n" + L("第二行"));
  for (int round = 0; round < 2; ++round) {  // saved, loaded, saved again, loaded again
    ASSERT_TRUE(Save(run, saved));
    Settings loaded = Load(run);
    for (const char* control : {"编辑框2", "编辑框_新人文字", "编辑框_好友文字"}) {
      EXPECT_EQ(loaded.Text(S(control)), saved.Text(S(control))) << control << " round " << round;
    }
    saved = loaded;
  }
  const ProfileFile file = ProfileFile::Load(SettingsPath(run));
  EXPECT_EQ(file.ReadOr(L("关键字"), L("关键字")), ProfileFile::ReadBack(EncodeKeywords(keywords)));
  EXPECT_TRUE(file.Read(L("关键字"), L("关键字_全文3")).has_value());

  // A shorter list saved later leaves no stale pieces behind.
  saved.SetText(S("编辑框2"), L("招代理"));
  ASSERT_TRUE(Save(run, saved));
  EXPECT_FALSE(ProfileFile::Load(SettingsPath(run)).Read(L("关键字"), L("关键字_全文")).has_value());

  // An older version that read the cut list and saved it back: its plain key wins.
  saved.SetText(S("编辑框2"), keywords);
  ASSERT_TRUE(Save(run, saved));
  ProfileFile older = ProfileFile::Load(SettingsPath(run));
  older.Write(L("关键字"), L("关键字"), L("招兼职----"));
  ASSERT_EQ(older.Save(SettingsPath(run)), "");
  Settings loaded = Load(run);
  EXPECT_EQ(loaded.Text(S("编辑框2")), L("招兼职\r\n"));
}

// A group's own values sit beside the common ones in sections of their own: they come back exactly
// (long lists and characters code page 936 lacks included), the common keys hold what an earlier
// version reads, a setting that takes no group value is never taken from a group's section, and a
// shorter set of groups leaves no stale section behind.
TEST(SettingsFileTest, GroupValuesRoundTripBesideTheCommonOnes) {
  QTemporaryDir dir;
  const std::filesystem::path run(dir.path().toStdString());
  std::string longList;
  for (int i = 0; i < 3000; ++i) longList += L("re:广告") + std::to_string(i) + "\\d+\r\n";
  Settings saved;
  saved.SetText(S("编辑框_字数"), "200");
  saved.SetText(S("编辑框2"), L("招兼职\r\n"));  // a common list that loads back as it was saved
  saved.SetOn(S("选择框_关键字踢人"), true);
  ASSERT_TRUE(saved.SetOwnText(L("测试群"), S("编辑框_字数"), "50"));
  ASSERT_TRUE(saved.SetOwnOn(L("测试群"), S("选择框_关键字踢人"), false));
  ASSERT_TRUE(saved.SetOwnText(L("测试群"), S("编辑框2"), longList));
  ASSERT_TRUE(saved.SetOwnText(L("群🎉 \"引号\""), S("编辑框_白名单"), L("김민수\r\n甲----乙\r\n")));
  ASSERT_TRUE(saved.SetOwnText(L("群🎉 \"引号\""), S("编辑框_新人文字"), L("欢迎\r\n第二行")));
  EXPECT_FALSE(saved.SetOwnText(L("测试群"), S("编辑框_好友文字"), L("不是群的设置")));
  ASSERT_TRUE(Save(run, saved));

  Settings loaded = Load(run);
  EXPECT_EQ(loaded, saved);
  EXPECT_EQ(loaded.Text(S("编辑框_字数"), L("测试群")), "50");
  EXPECT_EQ(loaded.Text(S("编辑框_字数"), L("别的群")), "200");
  EXPECT_FALSE(loaded.On(S("选择框_关键字踢人"), L("测试群")));
  EXPECT_TRUE(loaded.On(S("选择框_关键字踢人"), L("别的群")));

  ProfileFile file = ProfileFile::Load(SettingsPath(run));
  EXPECT_EQ(file.ReadOr(L("字数"), L("字数")), "200");  // what an earlier version reads
  EXPECT_EQ(file.ReadOr(L("各群设置"), L("数量")), "2");
  EXPECT_NE(file.Text().find(L("[各群设置1]\r\n群名称=\"测试群\"\r\n选择框3=假\r\n字数=50\r\n")), std::string::npos);
  // A group's section never gives a setting that takes no group value.
  file.Write(L("各群设置1"), L("好友文字"), L("不是群的设置"));
  ASSERT_EQ(file.Save(SettingsPath(run)), "");
  Settings again = Load(run);
  EXPECT_EQ(again, saved);

  ASSERT_TRUE(saved.ClearOwn(L("群🎉 \"引号\""), S("编辑框_白名单")));
  ASSERT_TRUE(saved.ClearOwn(L("群🎉 \"引号\""), S("编辑框_新人文字")));
  ASSERT_TRUE(Save(run, saved));
  file = ProfileFile::Load(SettingsPath(run));
  EXPECT_EQ(file.ReadOr(L("各群设置"), L("数量")), "1");
  EXPECT_FALSE(file.Read(L("各群设置2"), L("群名称")).has_value());
  Settings fewer = Load(run);
  EXPECT_EQ(fewer, saved);
}

// Groups and admins are kept in their one shown form (the emoji itself, "\\u{1f389}" in the code
// page 936 file), whichever form the service gave; sections an earlier run wrote with the
// service's emoji markup read as the shown form too.
TEST(ServedListsFileTest, NamesAreKeptShownAndEarlierMarkupReadsShown) {
  QTemporaryDir dir;
  const std::filesystem::path run(dir.path().toStdString());
  const ServedLists given{{L("测试群emoji emoji1f389 ")},
                          {{L("测试群<span class=\"emoji emoji1f389\"></span>"), L("老板<span class=\"emoji emoji1f602\"></span>")}}};
  const ServedLists shown{{L("测试群🎉")}, {{L("测试群🎉"), L("老板😂")}}};
  ASSERT_TRUE(Save(run, Settings(), given));
  EXPECT_EQ(LoadSettingsFile(run, Settings()).lists, shown);
  const ProfileFile file = ProfileFile::Load(SettingsPath(run));
  EXPECT_EQ(file.ReadOr(L("勾选的群"), "1"), L("测试群\\u{1f389}"));
  EXPECT_EQ(file.ReadOr(L("管理员名单"), L("1名")), L("老板\\u{1f602}"));

  // As an earlier run wrote the sections: the names as the service gave them.
  std::ofstream(SettingsPath(run), std::ios::binary)
      << LocalToCp936(L("[勾选的群]\r\n数量=1\r\n1=") + EncodeWholeText(L("测试群emoji emoji1f389 ")) +
                      L("\r\n[管理员名单]\r\n数量=1\r\n1群=") +
                      EncodeWholeText(L("测试群<span class=\"emoji emoji1f389\"></span>")) + L("\r\n1名=老板\r\n"));
  EXPECT_EQ(LoadSettingsFile(run, Settings()).lists, (ServedLists{{L("测试群🎉")}, {{L("测试群🎉"), L("老板")}}}));
}

// The served groups and admins sit beside the settings in sections of their own; names come back
// exactly, a shorter list leaves nothing stale, and the settings and other lines stay as they were.
TEST(ServedListsFileTest, RoundTripBesideTheSettings) {
  QTemporaryDir dir;
  const std::filesystem::path run(dir.path().toStdString());
  std::ofstream(SettingsPath(run), std::ios::binary) << L("[选择框3]\r\n选择框3=真\r\n[其他]\r\n其他=保留\r\n");
  const ServedLists lists{{L("测试群"), L("  空格 群 "), L("\"引号\"群"), L("反\\斜线----群"), L("测试群")},
                          {{L("测试群"), L("老板")}, {L("别的群"), L(" 管家 ")}}};
  Settings settings;
  settings.SetOn(S("选择框_关键字踢人"), true);
  ASSERT_TRUE(Save(run, settings, lists));
  EXPECT_EQ(LoadSettingsFile(run, Settings()).lists, lists);

  ASSERT_TRUE(Save(run, settings, {{L("别的群")}, {}}));
  EXPECT_EQ(LoadSettingsFile(run, Settings()).lists, (ServedLists{{L("别的群")}, {}}));
  const ProfileFile file = ProfileFile::Load(SettingsPath(run));
  EXPECT_FALSE(file.Read(L("勾选的群"), "2").has_value());
  EXPECT_NE(file.Text().find(L("[勾选的群]\r\n数量=1\r\n1=\"别的群\"\r\n")), std::string::npos);  // readable
  EXPECT_EQ(file.ReadOr(L("选择框3"), L("选择框3")), L("真"));
  EXPECT_EQ(file.ReadOr(L("其他"), L("其他")), L("保留"));
}

// 配置.ini stays code page 936 for every reader, yet no character is lost: where the code page
// lacks one, the plain key holds "?" (what earlier versions wrote) and the whole-text keys and the
// served lists hold it as an escape.
TEST(SettingsFileTest, EveryCharacterSurvivesWhileTheFileStaysInCodePage936) {
  QTemporaryDir dir;
  const std::filesystem::path run(dir.path().toStdString());
  const struct {
    const char* control;
    const char* text;
    const char* plain;  // what the plain key holds, as an earlier version reads it
  } cases[] = {
      {"编辑框_新人文字", "김민수 환영", "??? ??"},
      {"编辑框_好友文字", "欢迎🎉 Zoë·李", "欢迎? Zo?·李"},
      {"编辑框_定时文字", "价格€5 𠀀字\\u{41}", "价格€5 ?字\\u{41}"},
      {"编辑框_人数文字", "第一行 한\r\n第二行 😀", "第一行 ?"},
      {"编辑框2", "招兼职\r\n광고\r\n", "招兼职----?\?----"},
  };
  Settings saved;
  for (const auto& c : cases) saved.SetText(S(c.control), L(c.text));
  const ServedLists lists{{L("테스트群"), L("群🎉")}, {{L("테스트群"), L("김민수")}, {L("群🎉"), L("Zoë·李")}}};
  ASSERT_TRUE(Save(run, saved, lists));

  const SettingsContent loaded = LoadSettingsFile(run, Settings());
  for (const auto& c : cases) EXPECT_EQ(loaded.settings.Text(S(c.control)), L(c.text)) << c.control;
  EXPECT_EQ(loaded.lists, lists);

  const ProfileFile file = ProfileFile::Load(SettingsPath(run));
  for (const auto& c : cases) {
    const std::string key = SpecOf(S(c.control)).key;
    EXPECT_EQ(file.ReadOr(key, key), L(c.plain)) << c.control;
  }
  std::ifstream in(SettingsPath(run), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(LocalToCp936(Cp936ToLocal(bytes)), bytes) << "every byte of the file is code page 936";
  EXPECT_NE(bytes.find("\x80" "5"), std::string::npos) << "the euro sign as code page 936 writes it";
  EXPECT_EQ(file.ReadOr(L("勾选的群"), "1"), L("\\u{d14c}\\u{c2a4}\\u{d2b8}群"));  // 테스트群, quotes off

  // An earlier run's euro sign (0x80) reads as the euro sign.
  EXPECT_EQ(ProfileFile::Parse("[s]\r\nk=\x80" "5\r\n").ReadOr("s", "k"), L("€5"));
}

}  // namespace
}  // namespace qunbot
