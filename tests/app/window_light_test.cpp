// What the window loads: the QR picture and the window itself load no image plugin (ctest runs
// each test in a process of its own, so the process's maps show what this test loaded), and Qt's
// own buttons read Chinese.
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTranslator>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/qt_chinese.h"

namespace qunbot {
namespace {

// A 4 × 4 picture, black on the left half, as PNG or JPEG bytes.
std::vector<unsigned char> Pixels() {
  std::vector<unsigned char> rgb(4 * 4 * 3, 255);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x)
      for (int c = 0; c < 3; ++c) rgb[(y * 4 + x) * 3 + c] = 0;
  return rgb;
}

QByteArray Png() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = 4;
  image.format = PNG_FORMAT_RGB;
  const std::vector<unsigned char> rgb = Pixels();
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
  QByteArray bytes(static_cast<qsizetype>(size), '\0');
  png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr);
  return bytes;
}

QByteArray Jpeg() {
  tjhandle jpeg = tjInitCompress();
  std::vector<unsigned char> rgb = Pixels();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(jpeg, rgb.data(), 4, 0, 4, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0);
  QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  tjFree(out);
  tjDestroy(jpeg);
  return bytes;
}

bool ImagePluginLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

TEST(WindowLightTest, TheWindowAndItsQrPictureLoadNoImagePlugin) {
  MainWindow window;
  window.show();
  QApplication::processEvents();
  PictureBox* picture = window.QrPicture();
  const struct {
    const char* what;
    QByteArray bytes;
    bool shows;
  } cases[] = {{"png", Png(), true}, {"jpeg", Jpeg(), true}, {"nothing", {}, false}, {"garbage", "not a picture", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(picture->ShowBytes(c.bytes), c.shows) << c.what;
    EXPECT_EQ(picture->HasPicture(), c.shows) << c.what;
    if (!c.shows) continue;
    const QImage shown = picture->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(4, 4)) << c.what;
    EXPECT_LT(qGray(shown.pixel(0, 0)), 64) << c.what;
    EXPECT_GT(qGray(shown.pixel(3, 3)), 192) << c.what;
  }
  window.repaint();
  EXPECT_FALSE(ImagePluginLoaded());
}

TEST(WindowLightTest, QtsOwnButtonsReadChinese) {
  ASSERT_TRUE(InstallQtChinese());
  MainWindow window;
  QMessageBox notice(QMessageBox::Warning, QString::fromUtf8("友情提示"), QString::fromUtf8("建立数据库"), QMessageBox::Ok,
                     &window);
  EXPECT_EQ(notice.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
  QMessageBox question(QMessageBox::Question, QString::fromUtf8("友情提示"), QString(),
                       QMessageBox::Yes | QMessageBox::No, &window);
  EXPECT_TRUE(question.button(QMessageBox::Yes)->text().startsWith(QString::fromUtf8("是")));  // "是(&Y)"
  for (QTranslator* translator : qApp->findChildren<QTranslator*>()) QCoreApplication::removeTranslator(translator);
}

#ifdef QUNBOT_BINARY
// The window program links only what the window needs at start: the network and TLS libraries
// load at the first exchange, the workbook writer at the first export, the demo's simulator and
// the terminal's QR libraries live in qunbot-demo and qunbot-headless, the sound in its module.
TEST(WindowLightTest, TheWindowProgramLinksNoNetworkTlsWorkbookBarcodeOrSoundLibrary) {
  QProcess readelf;
  readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QString::fromUtf8(QUNBOT_BINARY)});
  ASSERT_TRUE(readelf.waitForFinished(30000));
  const QByteArray dynamic = readelf.readAllStandardOutput();
  ASSERT_TRUE(dynamic.contains("libQt6Widgets")) << dynamic.constData();
  for (const char* library : {"libcurl", "libssl", "libcrypto", "libxlsxwriter", "libZXing", "libqrencode", "Multimedia"}) {
    EXPECT_FALSE(dynamic.contains(library)) << library;
  }
}
#endif

}  // namespace
}  // namespace qunbot
