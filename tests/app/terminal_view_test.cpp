// The terminal's view of the login: a readable code is printed in half blocks and saved, a code the
// decoder cannot read is saved and the output says where, the scanning account's avatar is not
// shown; log lines and notices are written as lines.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "app/terminal_view.h"
#include "net/text_helpers.h"
#include "sim/qr_picture.h"

namespace qunbot {
namespace {

std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

TEST(TerminalViewTest, ShowsWhatTheOperatorNeedsOnATerminal) {
  const struct {
    const char* what;
    std::string picture;
    bool loginCode;
    const char* opens;  // the start of what is written; "" for nothing
    bool saved;
  } cases[] = {
      {"a login code", sim::QrPicture("https://login.example.localhost/l/abc=="), true, "请用手机微信扫描下面的二维码登录", true},
      {"a code the decoder cannot read", sim::AvatarPicture(), true, "终端无法显示这张二维码，请打开 ", true},
      {"the avatar after the scan", sim::AvatarPicture(), false, "", false},
      {"no picture", "", true, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir run;
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    RobotModel model;
    {
      TerminalView view(model, run.path().toStdString(), out);
      model.ShowQrPicture(c.picture, c.loginCode);
    }
    std::fclose(out);
    const std::string written(text, size);
    std::free(text);
    EXPECT_EQ(written.rfind(c.opens, 0), 0u) << written;
    if (*c.opens == '\0') {
      EXPECT_TRUE(written.empty()) << written;
    }
    const QString file = QString::fromStdU16String(TerminalView::QrFile(run.path().toStdString()).u16string());
    EXPECT_EQ(QFile::exists(file), c.saved);
    if (c.saved) {
      EXPECT_NE(written.find(TerminalView::QrFile(run.path().toStdString()).string()), std::string::npos);
    }
  }
}

TEST(TerminalViewTest, LogLinesAndNoticesAreLinesOfUtf8) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  RobotModel model;
  {
    TerminalView view(model, "/nonexistent", out);
    model.AppendLog(L("2016年5月3日15时04分05秒 连接状态：已登录\r\n"));
    model.AppendLog(L("【派对群emoji emoji1f389 】删除群成员김민수<span class=\"emoji emoji1f602\"></span>成功\r\n"));
    model.Notice(L("建立数据库"));
    model.Balloon(L("微信登录成功"), L("后台运行成功"), 1);  // its words are in the log already
  }
  std::fclose(out);
  EXPECT_EQ(std::string(text, size),
            "2016年5月3日15时04分05秒 连接状态：已登录\n【派对群🎉】删除群成员김민수😂成功\n友情提示：建立数据库\n");
  std::free(text);
}

}  // namespace
}  // namespace qunbot
