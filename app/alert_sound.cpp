/*
 * Plays the alert clip through a sound module loaded at run time. Prepare does its work once: it
 * opens the module beside the program, resolves three entry points, writes the clip to a temporary
 * file and creates a player from that file's name. Play counts every call and plays only when a
 * player exists.
 */
#include "app/alert_sound.h"

#include <dlfcn.h>

#include <QDir>

#include "app/platform.h"
#include "robot/alert_clip.h"

namespace qunbot {

AlertSound::AlertSound(QObject* parent) : QObject(parent) {
  file_.setFileTemplate(QDir::tempPath() + QStringLiteral("/qunbot-alert-XXXXXX.wav"));
}

AlertSound::~AlertSound() {
  if (player_ != nullptr) delete_(player_);
  // The module stays loaded: Qt Multimedia keeps threads of its own until the process ends.
}

bool AlertSound::Prepare() {
  // A failed first attempt is never retried; later calls only report whether a player was made.
  if (prepared_) return player_ != nullptr;
  prepared_ = true;
  const std::string module = (ProgramFolder() / "qunbot_sound.so").string();
  module_ = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) return false;
  auto* create = reinterpret_cast<void* (*)(const char*)>(::dlsym(module_, "qunbot_sound_new"));
  play_ = reinterpret_cast<void (*)(void*)>(::dlsym(module_, "qunbot_sound_play"));
  delete_ = reinterpret_cast<void (*)(void*)>(::dlsym(module_, "qunbot_sound_delete"));
  if (create == nullptr || play_ == nullptr || delete_ == nullptr) return false;
  const std::string& clip = AlertClipWav();
  if (!file_.open() || file_.write(clip.data(), static_cast<qint64>(clip.size())) != static_cast<qint64>(clip.size())) {
    return false;
  }
  file_.flush();
  player_ = create(QFile::encodeName(file_.fileName()).constData());
  return player_ != nullptr;
}

void AlertSound::Play() {
  ++plays_;
  if (!Prepare()) return;
  play_(player_);
}

}  // namespace qunbot
