// The login QR code for a terminal and a file: the code the service's picture holds, drawn with
// UTF-8 half blocks ("▀", "▄", "█", " "; two rows of modules per line, a quiet zone of two modules)
// so that a phone reads it off a terminal of normal size, and the picture itself as PNG.
//
// The picture is read (app/picture_decode.h), its QR code decoded (zxing-cpp) and encoded
// again (libqrencode) with the same content: the terminal shows one text cell per module, which a
// scaled picture could not give. Light modules are drawn as blocks; `colours` adds ANSI colours
// (white on black) so that a light terminal shows the code the right way round too.
//
// Pure functions of their input; any thread; no Qt. Failure: false (a picture
// that is no image, or holds no readable QR code, as the scanning account's avatar).
#ifndef QUNBOT_APP_TERMINAL_QR_H_
#define QUNBOT_APP_TERMINAL_QR_H_

#include <string>

namespace qunbot {

// The content of the QR code in `picture`; false when there is none.
bool ReadQrCode(const std::string& picture, std::string* content);
// `content` as a QR code in half blocks, lines ended by "\n".
std::string HalfBlockQr(const std::string& content, bool colours);
// `picture` as PNG bytes; empty when it is no image.
std::string PngOf(const std::string& picture);

}  // namespace qunbot

#endif  // QUNBOT_APP_TERMINAL_QR_H_
