// AlertSound: plays the robot's alert clip (robot/alert_clip.h) without waiting for its end.
//
// The clip is written once to a temporary file for QSoundEffect. Where no audio output exists the
// sound is silent and Play only counts. Threads: the window thread only (create and play there).
#ifndef QUNBOT_APP_ALERT_SOUND_H_
#define QUNBOT_APP_ALERT_SOUND_H_

#include <QObject>
#include <QTemporaryFile>
#include <memory>

class QSoundEffect;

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
  QSoundEffect* effect_ = nullptr;
  bool prepared_ = false;
  int plays_ = 0;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_ALERT_SOUND_H_
