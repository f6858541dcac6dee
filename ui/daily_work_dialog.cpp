/*
 * Builds the "日常工作" dialog as a tab widget with a refresh button below it. Each tab is added with
 * a closure that rereads it, and Refresh runs those closures in the order the tabs were added.
 * Open rereads everything before showing the dialog, and the refresh button calls the same
 * Refresh.
 */
#include "ui/daily_work_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/daily_answers_tab.h"
#include "ui/daily_backup_tab.h"
#include "ui/daily_requests_tab.h"
#include "ui/daily_schedules_tab.h"

namespace qunbot {

DailyWorkDialog::DailyWorkDialog(Robot& robot, QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget(this)) {
  setObjectName(QString::fromUtf8("对话框_日常工作"));
  setWindowTitle(QString::fromUtf8("日常工作"));
  resize(760, 520);
  tabs_->setObjectName(QString::fromUtf8("选择夹_日常工作"));
  auto* refresh = new QPushButton(QString::fromUtf8("刷新"), this);
  refresh->setObjectName(QString::fromUtf8("按钮_刷新日常工作"));
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  bar->addWidget(refresh);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addLayout(bar);
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });

  // Each tab is parented to the dialog and shares the same robot reference. Its refresh closure
  // captures the tab pointer, which lives as long as the dialog.
  auto* answers = new DailyAnswersTab(robot, this);
  AddTab(answers, QString::fromUtf8("智能回复"), [answers] { answers->Refresh(); });
  auto* schedules = new DailySchedulesTab(robot, this);
  AddTab(schedules, QString::fromUtf8("定时发送"), [schedules] { schedules->Refresh(); });
  auto* requests = new DailyRequestsTab(robot, this);
  AddTab(requests, QString::fromUtf8("好友申请"), [requests] { requests->Refresh(); });
  auto* backup = new DailyBackupTab(robot, this);
  AddTab(backup, QString::fromUtf8("备份"), [backup] { backup->Refresh(); });
}

// An empty `refresh` is not stored, so Refresh never calls an empty function.
void DailyWorkDialog::AddTab(QWidget* page, const QString& title, std::function<void()> refresh) {
  tabs_->addTab(page, title);
  if (refresh) refreshers_.push_back(std::move(refresh));
}

void DailyWorkDialog::Open() {
  // Rereads before showing, so the dialog never appears with stale data. Raising and activating
  // bring an already open dialog to the front.
  Refresh();
  show();
  raise();
  activateWindow();
}

void DailyWorkDialog::Refresh() {
  // Runs in the order the tabs were added: answers, schedules, requests, backup, then any later
  // tabs.
  for (const auto& refresh : refreshers_) refresh();
}

}  // namespace qunbot
