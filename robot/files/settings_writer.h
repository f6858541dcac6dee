// SettingsWriter: the one way 配置.ini is written while the robot runs.
//
// Every save — a setting edited, a group ticked, an admin added or removed, a group's own value —
// comes here as Changed(), which only marks the file as behind and returns: no view and no worker
// ever waits for the disk. The writer's thread lets the changes of a moment gather (kSettleMs
// through the robot's clock), takes the content to keep from `collect` and writes it with
// SaveSettingsFile. One save runs at a time, each whole or not at all (a new file renamed over the
// old one), so a kill -9 loses no change older than about a second and never leaves a part of a
// file; content equal to what the file already holds is not written again.
//
// A save that fails leaves the old file exactly as it was; a log line and a warning balloon say why
// (once for each new reason). The writer tries again at the next change and whenever
// RetryIfBehind is called (the robot calls it every minute); the log says when the file is
// saved again.
//
// Threads: Changed and RetryIfBehind from any thread, never waiting. SaveNow from any thread but
// the writer's own; it waits for a save under way. One mutex keeps the saves one at a time (held
// while `collect` runs and the file is written, so `collect` must not call the writer), another
// guards the pending mark. `collect` and the model's calls run on the saving thread.
#ifndef QUNBOT_ROBOT_FILES_SETTINGS_WRITER_H_
#define QUNBOT_ROBOT_FILES_SETTINGS_WRITER_H_

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "robot/clock.h"
#include "robot/files/settings_file.h"

namespace qunbot {

class RobotModel;

class SettingsWriter {
 public:
  // How long changes gather before they are written.
  static constexpr int kSettleMs = 500;
  using Collect = std::function<SettingsContent()>;

  // `model` gets the log lines and balloons; it, the clock and `collect` must outlive the writer.
  SettingsWriter(std::filesystem::path runDir, Clock& clock, RobotModel& model, Collect collect);
  ~SettingsWriter();  // Stop(); a change not saved by then is not written
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  // Starts the writer's thread (changes marked before are written first).
  void Start();
  void Changed();
  // Marks a change when the last save failed.
  void RetryIfBehind();
  // Writes the current content now, also when the file holds it already; "" when saved, else why
  // not (reported as for any failed save).
  std::string SaveNow();
  // Ends the writer's thread; SaveNow still works.
  void Stop();
  // Waits until every change marked before the call is in the file, or `ms` have passed (a save
  // that fails meanwhile does not count); true when it is.
  bool WaitSaved(int ms);

 private:
  void Run(std::stop_token stop);
  // Requires saveMutex_. `upTo`: the changes marked when the content was taken.
  std::string Save(bool always, uint64_t upTo);
  // Requires mutex_: takes the pending mark and returns the changes it covers.
  uint64_t TakePending();

  const std::filesystem::path runDir_;
  Clock& clock_;
  RobotModel& model_;
  const Collect collect_;

  std::mutex saveMutex_;                  // one save at a time
  std::optional<SettingsContent> saved_;  // guarded by saveMutex_: what the file holds, when known
  std::string failing_;                   // guarded by saveMutex_: why the last save failed

  std::mutex mutex_;
  std::condition_variable_any wake_;  // a change marked, or a save done
  bool pending_ = false;              // guarded by mutex_: a change not written yet
  uint64_t changes_ = 0;              // guarded by mutex_: changes marked so far
  uint64_t savedUpTo_ = 0;            // guarded by mutex_: changes the file holds
  std::jthread thread_;
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_SETTINGS_WRITER_H_
