/*
 * Builds one in-memory WAV alert and returns it by reference from a function-local static. The
 * clip is a 44-byte RIFF header for 16-bit stereo PCM at 11025 Hz, followed by 50000 bytes of
 * synthesized samples.
 */
#include "robot/alert_clip.h"

#include <cmath>
#include <cstdint>

namespace qunbot {
namespace {

constexpr int kChannels = 2;
constexpr int kSampleRate = 11025;
constexpr int kBitsPerSample = 16;
constexpr uint32_t kDataBytes = 50000;

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::string MakeClip() {
  std::string wav;
  const int blockAlign = kChannels * kBitsPerSample / 8;
  wav += "RIFF";
  // The RIFF size counts everything after these first 8 bytes: 36 header bytes plus the data.
  PutLe(wav, 36 + kDataBytes, 4);
  wav += "WAVEfmt ";
  PutLe(wav, 16, 4);
  PutLe(wav, 1, 2);  // PCM
  PutLe(wav, kChannels, 2);
  PutLe(wav, kSampleRate, 4);
  PutLe(wav, kSampleRate * blockAlign, 4);
  PutLe(wav, blockAlign, 2);
  PutLe(wav, kBitsPerSample, 2);
  wav += "data";
  PutLe(wav, kDataBytes, 4);
  // Two falling tones with a soft decay, the same on both channels.
  const uint32_t frames = kDataBytes / blockAlign;
  // 50000 bytes in 4-byte frames make 12500 frames, about 1.13 s of sound. The tone is 880 Hz for
  // the first quarter second, then 660 Hz, with a peak of 9000 decaying by exp(-3t).
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double tone = t < 0.25 ? 880.0 : 660.0;
    const double envelope = std::exp(-3.0 * t);
    const auto sample = static_cast<int16_t>(9000.0 * envelope * std::sin(2 * M_PI * tone * t));
    for (int c = 0; c < kChannels; ++c) PutLe(wav, static_cast<uint16_t>(sample), 2);
  }
  return wav;
}

}  // namespace

const std::string& AlertClipWav() {
  static const std::string clip = MakeClip();
  return clip;
}

}  // namespace qunbot
