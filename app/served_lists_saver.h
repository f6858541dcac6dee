// ServedListsSaver: keeps the served groups and admins in 配置.ini as the operator changes them,
// so a crash does not lose them either.
//
// It watches the group list's ticks and the admin list's rows. After a change (checked once the
// window's pending events are done, so a row being filled counts whole) it reads what the window
// shows — the names of the ticked groups, and each admin row's 所在群 and 群昵称 — joins the kept
// entries that are not attached now (robot/served_lists.h), and rewrites the file's two sections
// when that differs from what was last kept.
//
// Threads: create and use on the window thread. Failure: a file that cannot be written is tried
// again at the next change and at exit (SaveNow returns false).
#ifndef QUNBOT_APP_SERVED_LISTS_SAVER_H_
#define QUNBOT_APP_SERVED_LISTS_SAVER_H_

#include <QObject>
#include <filesystem>

#include "robot/served_lists.h"

namespace qunbot {

class ReportList;

class ServedListsSaver : public QObject {
  Q_OBJECT
 public:
  ServedListsSaver(ReportList* groups, ReportList* admins, ServedListsKeeper& keeper,
                   std::filesystem::path runDir, QObject* parent = nullptr);

  // What the window shows now, joined with the kept entries not attached.
  ServedLists Current() const;
  // Saves at once when the lists differ from the kept ones; true when nothing is left unsaved.
  bool SaveNow();

 private:
  void Schedule();

  ReportList* groups_;
  ReportList* admins_;
  ServedListsKeeper& keeper_;
  const std::filesystem::path runDir_;
  bool scheduled_ = false;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_SERVED_LISTS_SAVER_H_
