// AlertSound: plays the robot's alert clip (robot/alert_clip.h) without waiting for its end.
//
// The clip is written once to a temporary file; the player is the module qunbot_sound.so beside
// the program (Qt Multimedia), loaded at the first alert, so a window that never sounds never
// loads the sound libraries. Where no audio output exists, or the module is missing, the sound is
// silent and Play only counts. Threads: the window thread only (create and play there).
#ifndef QUNBOT_APP_ALERT_SOUND_H_
#define QUNBOT_APP_ALERT_SOUND_H_

#include <QObject>
#include <QTemporaryFile>

namespace qunbot {

class AlertSound : public QObject {
  Q_OBJECT
 public:
  explicit AlertSound(QObject* parent = nullptr);
  ~AlertSound() override;
  // Starts the clip (restarting it when it still plays) and returns at once.
  void Play();
  int PlayCount() const { return plays_; }

 private:
  bool Prepare();

  QTemporaryFile file_;
  void* module_ = nullptr;  // dlopen handle of qunbot_sound.so
  void* player_ = nullptr;  // the module's player
  void (*play_)(void*) = nullptr;
  void (*delete_)(void*) = nullptr;
  bool prepared_ = false;
  int plays_ = 0;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_ALERT_SOUND_H_
