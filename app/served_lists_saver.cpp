/*
 * Every change signal of both lists' models leads to one queued save: Schedule sets a flag and
 * posts a call, which clears the flag and runs SaveNow. SaveNow builds the lists through Current
 * and writes only when they differ from the keeper's kept value, which stands for what last
 * reached the file.
 */
#include "app/served_lists_saver.h"

#include "app/served_lists_file.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"

namespace qunbot {
namespace {

constexpr int kGroupName = 1;   // 群名称
constexpr int kAdminGroup = 1;  // 所在群
constexpr int kAdminName = 3;   // 群昵称

}  // namespace

ServedListsSaver::ServedListsSaver(ReportList* groups, ReportList* admins, ServedListsKeeper& keeper,
                                   std::filesystem::path runDir, QObject* parent)
    : QObject(parent), groups_(groups), admins_(admins), keeper_(keeper), runDir_(std::move(runDir)) {
  // A null list gets no connections here and is skipped in Current, so either list may be absent.
  for (ReportList* list : {groups_, admins_}) {
    if (list == nullptr) continue;
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::dataChanged, this, &ServedListsSaver::Schedule);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ServedListsSaver::Schedule);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ServedListsSaver::Schedule);
    connect(model, &QAbstractItemModel::modelReset, this, &ServedListsSaver::Schedule);
  }
}

void ServedListsSaver::Schedule() {
  // A burst of signals, such as a row inserted and then its cells set, posts only one call, so the
  // file is written once for the whole burst.
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(this, [this] {
    scheduled_ = false;
    SaveNow();
  }, Qt::QueuedConnection);
}

ServedLists ServedListsSaver::Current() const {
  ServedLists shown;
  for (int row = 0; groups_ != nullptr && row < groups_->RowCount(); ++row) {
    if (groups_->IsTicked(row)) shown.groups.push_back(ToLocal(groups_->Cell(row, kGroupName)));
  }
  for (int row = 0; admins_ != nullptr && row < admins_->RowCount(); ++row) {
    shown.admins.push_back({ToLocal(admins_->Cell(row, kAdminGroup)), ToLocal(admins_->Cell(row, kAdminName))});
  }
  std::erase_if(shown.groups, [](const std::string& name) { return name.empty(); });
  std::erase_if(shown.admins, [](const AdminName& a) { return a.group.empty() || a.member.empty(); });
  return MergeServedLists(shown, keeper_.Unattached());
}

bool ServedListsSaver::SaveNow() {
  const ServedLists lists = Current();
  // When the write fails, the kept value stays as it was, so the next change or the call at exit
  // compares against it and writes again.
  if (lists == keeper_.Kept()) return true;
  if (!SaveServedListsFile(runDir_, lists)) return false;
  keeper_.SetKept(lists);
  return true;
}

}  // namespace qunbot
