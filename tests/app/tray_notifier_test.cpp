// The tray notifier: its record, the field limits, the icon file reader and the no-tray desktop.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/app_icon.h"
#include "app/tray_notifier.h"
#include "net/text_helpers.h"

namespace qunbot {
namespace {

// Every string the notifier takes and records goes through Utf8ToLocal first, so the expected
// values are built the same way.
std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

TEST(TrayNotifierTest, BalloonsNeedTheIconFirstAndAreRecordedAfterIt) {
  TrayNotifier tray;
  QWidget window;
  // Showing a balloon before AddIcon answers false and records nothing, so the icon must be added
  // first.
  EXPECT_FALSE(tray.ShowBalloon(L("早"), L("太早"), 1));
  EXPECT_TRUE(tray.Balloons().empty());
  EXPECT_FALSE(tray.AddIcon(nullptr, ProgramIconIco(), L("微信登陆成功")));

  // Offscreen there is no tray: the add answers false, the record and the balloons still hold.
  EXPECT_FALSE(tray.AddIcon(&window, ProgramIconIco(), L("微信登陆成功")));
  // Although the add failed, Record() still holds the window, the id and the tip that AddIcon was
  // given.
  TrayIconRecord record = tray.Record();
  EXPECT_EQ(record.cbSize, 488u);
  EXPECT_EQ(record.hWnd, &window);
  EXPECT_EQ(record.uID, 1u);
  EXPECT_EQ(record.uFlags, 7u);
  EXPECT_EQ(record.uCallbackMessage, 11685u);
  EXPECT_EQ(record.szTip, L("微信登陆成功"));
  EXPECT_FALSE(record.hIcon.isNull());

  tray.ShowBalloon(L("微信登录成功"), L("后台运行成功"), 1);
  tray.ShowBalloon(L("踢人提示"), L("失败"), 2);
  // After the balloons, the record reflects the last one: kind 2 becomes dwInfoFlags. Balloons()
  // keeps both, in the order shown.
  record = tray.Record();
  EXPECT_EQ(record.uFlags, 16u);
  EXPECT_EQ(record.dwInfoFlags, 2u);
  const std::vector<Balloon> balloons = tray.Balloons();
  ASSERT_EQ(balloons.size(), 2u);
  EXPECT_EQ(balloons[0].title, L("微信登录成功"));
  EXPECT_EQ(balloons[0].text, L("后台运行成功"));
  EXPECT_EQ(balloons[0].kind, 1);
  EXPECT_EQ(balloons[1].kind, 2);
}

// The limits count code page 936 bytes, as they always did for GBK text; a character the code page
// lacks counts one (the "?" it was) and is never split.
TEST(TrayNotifierTest, FieldsAreCutByCodePage936BytesWithoutSplittingACharacter) {
  // Example: 群 is two bytes in code page 936. With 126 'a' it makes 128, over the 127 a 128 field
  // leaves, so 群 is dropped whole and 126 remain. With 125 'a' it makes exactly 127 and stays.
  const std::string wide = L("群"), korean = L("김"), emoji = L("🎉"), euro = L("€");
  const struct {
    std::string text;
    size_t field;
    size_t expected;
  } cases[] = {
      {std::string(127, 'a'), 128, 127},           {std::string(300, 'a'), 256, 255},
      {std::string(126, 'a') + wide, 128, 126},    {std::string(125, 'a') + wide, 128, 127},
      {std::string(62, 'a') + wide + "b", 64, 62}, {"", 64, 0},
      {std::string(126, 'a') + korean, 128, 130},  {std::string(127, 'a') + korean, 128, 127},
      {std::string(62, 'a') + emoji + "b", 64, 66}, {std::string(125, 'a') + euro + "b", 128, 128},
  };
  for (const auto& c : cases) EXPECT_EQ(TrayNotifier::FitField(c.text, c.field).size(), c.expected);

  TrayNotifier tray;
  QWidget window;
  tray.AddIcon(&window, {}, std::string(200, 't'));
  std::string longTitle;
  for (int i = 0; i < 40; ++i) longTitle += wide;
  // A title of 40 two-byte characters and 1000 'x' go through the same limits as FitField; the
  // title is cut without splitting a character.
  tray.ShowBalloon(longTitle, std::string(1000, 'x'), 1);
  EXPECT_EQ(tray.Record().szTip.size(), 127u);
  EXPECT_EQ(tray.Record().szInfoTitle.size(), 62u);
  EXPECT_EQ(tray.Record().szInfo.size(), 255u);
}

TEST(TrayNotifierTest, IconFromIcoBytesReadsTheProgramIconAndRejectsBrokenFiles) {
  const std::string& icon = ProgramIconIco();
  ASSERT_EQ(icon.size(), 4286u);
  int width = 0, height = 0;
  // Index 0 of the program icon reads as a 32x32 image, written through the width and height
  // pointers.
  EXPECT_FALSE(TrayNotifier::IconFromIcoBytes(icon, 0, &width, &height).isNull());
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);

  // Copies the good file and changes one byte. In the ICO layout, 6 + 11 and 6 + 15 are the high
  // bytes of the first entry's image size and offset, so 0x7f points past the end. Byte 2 is the
  // file type.
  auto withByte = [&](size_t at, char value) {
    std::string bytes = icon;
    bytes[at] = value;
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    int index;
  } broken[] = {
      {"empty", "", 0},
      {"header only", icon.substr(0, 6), 0},
      {"entry cut short", icon.substr(0, 20), 0},
      {"image cut short", icon.substr(0, 4000), 0},
      {"no such index", icon, 1},
      {"negative index", icon, -1},
      {"offset past the end", withByte(6 + 15, '\x7f'), 0},
      {"size past the end", withByte(6 + 11, '\x7f'), 0},
      {"not an icon file", withByte(2, 2), 0},
  };
  for (const auto& c : broken) {
    // Every broken input gives a null icon instead of a partial one.
    EXPECT_TRUE(TrayNotifier::IconFromIcoBytes(c.bytes, c.index, &width, &height).isNull()) << c.what;
  }
  TrayNotifier tray;
  // SetIcon answers false when the bytes do not read as an icon.
  EXPECT_FALSE(tray.SetIcon(icon.substr(0, 10)));
}

}  // namespace
}  // namespace qunbot
