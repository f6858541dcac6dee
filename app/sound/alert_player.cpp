// qunbot_sound: the alert clip's player, a module that AlertSound loads at the first alert, so the
// window carries neither Qt Multimedia nor the sound server's libraries until a sound is played.
//
// Threads: the window thread only (QSoundEffect lives there). C entry points, no exceptions.
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#define QUNBOT_SOUND_EXPORT extern "C" __attribute__((visibility("default")))

// A player of the WAV file at `path`, or nullptr where no audio output exists.
QUNBOT_SOUND_EXPORT void* qunbot_sound_new(const char* path) {
  if (QMediaDevices::audioOutputs().isEmpty()) return nullptr;
  auto* effect = new QSoundEffect;
  effect->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(path)));
  return effect;
}

// Starts the clip again from its beginning and returns at once.
QUNBOT_SOUND_EXPORT void qunbot_sound_play(void* player) {
  auto* effect = static_cast<QSoundEffect*>(player);
  effect->stop();
  effect->play();
}

QUNBOT_SOUND_EXPORT void qunbot_sound_delete(void* player) { delete static_cast<QSoundEffect*>(player); }
