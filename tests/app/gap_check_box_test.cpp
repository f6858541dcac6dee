// GapCheckBox: the caption splits at its first run of two or more spaces, and the text box's width
// (plus its padding) takes the run's place in the box's size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include <cstdlib>

#include "app/gap_check_box.h"

namespace qunbot {
namespace {

constexpr int kGapBoxWidth = 40;
constexpr int kPadding = 2 * 3;  // each side of the text box

struct Case {
  const char* caption;
  const char* joined;  // the words without the gap, as a plain check box would show them
  bool hasGap;
};

TEST(GapCheckBoxTest, TheFirstRunOfSpacesMakesRoomForTheTextBox) {
  const Case cases[] = {
      {"设定      分自动发送以下消息", "设定分自动发送以下消息", true},
      {"每进  人自动发送以下消息", "每进人自动发送以下消息", true},
      {"a  b   c", "ab   c", true},          // only the first run is the gap
      {"  开头", "开头", true},               // nothing before the gap
      {"结尾  ", "结尾", true},               // nothing after it
      {"一 个 空 格", "一 个 空 格", false},  // single spaces are words' spaces
      {"没有空格", "没有空格", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    QWidget parent;
    auto* box = new GapCheckBox(QString::fromUtf8(c.caption), &parent);
    auto* number = new QLineEdit(&parent);
    number->setFixedWidth(kGapBoxWidth);
    box->SetGapWidget(number);
    EXPECT_EQ(box->text(), QString::fromUtf8(c.caption));  // the caption stays as set
    QCheckBox plain(QString::fromUtf8(c.hasGap ? c.joined : c.caption), &parent);
    // A plain box measures its caption as one string (rounded up once): within a pixel.
    const int extra = box->sizeHint().width() - plain.sizeHint().width();
    const int expected = c.hasGap ? kGapBoxWidth + kPadding : 0;
    EXPECT_LE(std::abs(extra - expected), 1) << extra;
  }
}

}  // namespace
}  // namespace qunbot
