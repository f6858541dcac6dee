// Pictures the simulator serves: the login QR code and the scanning account's avatar, as PNG bytes.
//
// QrPicture encodes `text` as a real QR code when the program was built with libqrencode, else it
// draws a plain placeholder picture. Any thread. Returns empty bytes only when compression fails.
#ifndef QUNBOT_SIM_QR_PICTURE_H_
#define QUNBOT_SIM_QR_PICTURE_H_

#include <string>

namespace qunbot::sim {

std::string QrPicture(const std::string& text);
std::string AvatarPicture();

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_QR_PICTURE_H_
