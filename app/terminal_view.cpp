/*
 * Writes the model's log lines, notices and login QR code to a stdio stream as UTF-8 text. The
 * constructor subscribes to the model and the destructor unsubscribes, so OnChange runs only while
 * the view lives. The mutex is held only for writing and saving, so a QR picture is decoded and
 * converted to PNG before the lock is taken.
 */
#include "app/terminal_view.h"

#include <unistd.h>

#include "app/terminal_qr.h"
#include "net/text_helpers.h"
#include "net/display_text.h"

namespace qunbot {
namespace {

// The log's "\r\n" line ends as the terminal's "\n".
std::string TerminalLines(std::string text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '\r' is dropped only when a '\n' follows it; a lone '\r' is kept. For example, "a\r\nb"
    // becomes "a\nb\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  // A missing final line end is added; empty text stays empty and writes nothing.
  if (!lines.empty() && lines.back() != '\n') lines += '\n';
  return lines;
}

}  // namespace

TerminalView::TerminalView(RobotModel& model, std::filesystem::path runDir, std::FILE* out)
    : model_(model), runDir_(std::move(runDir)), out_(out), colours_(::isatty(::fileno(out)) == 1) {
  listener_ = model_.Subscribe([this](const Change& change) { OnChange(change); });
}

TerminalView::~TerminalView() { model_.Unsubscribe(listener_); }

std::filesystem::path TerminalView::QrFile(const std::filesystem::path& runDir) {
  return runDir / std::filesystem::path(u8"登录二维码.png");
}

void TerminalView::Write(const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), out_);
  std::fflush(out_);
}

void TerminalView::OnChange(const Change& change) {
  switch (change.kind) {
    case ChangeKind::kLog: {
      std::lock_guard<std::mutex> lock(mutex_);
      Write(TerminalLines(LocalToUtf8(DisplayText(change.text))));
      return;
    }
    case ChangeKind::kNotice: {
      std::lock_guard<std::mutex> lock(mutex_);
      Write(TerminalLines("友情提示：" + LocalToUtf8(DisplayText(change.text))));  // this file's literals are UTF-8
      return;
    }
    case ChangeKind::kQrPicture: {
      if (change.number != 1) return;  // the avatar after the scan, or no picture
      const std::string picture = model_.QrPicture();
      std::string content;
      const bool readable = ReadQrCode(picture, &content);
      const std::string png = PngOf(picture);
      std::lock_guard<std::mutex> lock(mutex_);
      // The file is saved under the lock, so the file and the message that names it stay in step
      // when two pictures arrive together.
      const bool saved = !png.empty() && WriteFileBytes(QrFile(runDir_), png);
      const std::string file = saved ? QrFile(runDir_).string() : std::string();
      // A picture that is an image but holds no readable code is still saved, and the message
      // names that file instead of drawing the code.
      if (readable) {
        Write(std::string("请用手机微信扫描下面的二维码登录") + (saved ? "（也已存为 " + file + "）" : std::string()) +
              "\n" + HalfBlockQr(content, colours_));
      } else {
        Write(saved ? "终端无法显示这张二维码，请打开 " + file + " 用手机微信扫描\n"
                    : std::string("收到的二维码图片无法读取\n"));
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace qunbot
