#include "app/alert_sound.h"

#include <QDir>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include "robot/alert_clip.h"

namespace qunbot {

AlertSound::AlertSound(QObject* parent) : QObject(parent) {
  file_.setFileTemplate(QDir::tempPath() + QStringLiteral("/qunbot-alert-XXXXXX.wav"));
}

AlertSound::~AlertSound() = default;

bool AlertSound::Prepare() {
  if (prepared_) return effect_ != nullptr;
  prepared_ = true;
  if (QMediaDevices::audioOutputs().isEmpty()) return false;
  const std::string& clip = AlertClipWav();
  if (!file_.open() || file_.write(clip.data(), static_cast<qint64>(clip.size())) != static_cast<qint64>(clip.size())) {
    return false;
  }
  file_.flush();
  effect_ = new QSoundEffect(this);
  effect_->setSource(QUrl::fromLocalFile(file_.fileName()));
  return true;
}

void AlertSound::Play() {
  ++plays_;
  if (!Prepare()) return;
  effect_->stop();
  effect_->play();
}

}  // namespace qunbot
