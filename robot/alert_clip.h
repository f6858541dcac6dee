// The robot's alert sound: a short chime played when a rule removes someone or records a join.
#ifndef QUNBOT_ROBOT_ALERT_CLIP_H_
#define QUNBOT_ROBOT_ALERT_CLIP_H_

#include <string>

namespace qunbot {

// A complete RIFF/WAVE file: PCM, 2 channels, 11,025 Hz, 16 bits, exactly 50,000 bytes of samples
// (about 1.1 s). Generated once and kept; safe to call from any thread.
const std::string& AlertClipWav();

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_ALERT_CLIP_H_
