// The program's own icon: an icon file of 4,286 bytes holding one 32 × 32 image at 32 bits per
// pixel (a green speech bubble), drawn in code once and kept. Any thread; no failure modes.
#ifndef QUNBOT_APP_APP_ICON_H_
#define QUNBOT_APP_APP_ICON_H_

#include <string>

namespace qunbot {

const std::string& ProgramIconIco();

}  // namespace qunbot

#endif  // QUNBOT_APP_APP_ICON_H_
