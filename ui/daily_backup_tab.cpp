/*
 * Edits the daily backup's time and keep-days through the robot's daily-work keeper and lists the
 * copies found in the run folder's backup directory, newest first. Refresh reads the settings and
 * scans the folder. Save writes the form and rereads on success. The "now" button only starts a
 * backup and reports whether one was started.
 */
#include "ui/daily_backup_tab.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "robot/daily/daily_backup.h"
#include "robot/daily/daily_work_keeper.h"
#include "robot/robot.h"
#include "ui/qt_text.h"

namespace qunbot {

DailyBackupTab::DailyBackupTab(Robot& robot, QWidget* parent)
    : QWidget(parent),
      robot_(robot),
      time_(new QLineEdit(this)),
      keepDays_(new QSpinBox(this)),
      copies_(new QListWidget(this)),
      note_(new QLabel(this)) {
  time_->setObjectName(QString::fromUtf8("编辑框_备份时间"));
  keepDays_->setObjectName(QString::fromUtf8("编辑框_备份保留天数"));
  // 0 is allowed and, as the label says, keeps every copy.
  keepDays_->setRange(0, 100000);
  copies_->setObjectName(QString::fromUtf8("列表_备份"));
  note_->setObjectName(QString::fromUtf8("标签_备份提示"));
  note_->setWordWrap(true);
  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("每天备份时间（本机时间 时:分）"), time_);
  form->addRow(QString::fromUtf8("保留天数（0：全部保留）"), keepDays_);
  auto* save = new QPushButton(QString::fromUtf8("保存"), this);
  save->setObjectName(QString::fromUtf8("按钮_保存备份设置"));
  auto* now = new QPushButton(QString::fromUtf8("立即备份"), this);
  now->setObjectName(QString::fromUtf8("按钮_立即备份"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save);
  buttons->addWidget(now);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(note_);
  layout->addWidget(new QLabel(QString::fromUtf8("数据库备份 里的副本（最新的在前）："), this));
  layout->addWidget(copies_, 1);
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  connect(now, &QPushButton::clicked, this, [this] {
    // StartDailyBackup returns false while a backup is already under way, so the note says one is
    // in progress instead of starting another.
    note_->setText(robot_.StartDailyBackup() ? QString::fromUtf8("正在备份，结果见运行记录")
                                             : QString::fromUtf8("备份正在进行"));
  });
}

void DailyBackupTab::Refresh() {
  const BackupSettings backup = robot_.Daily().Backup();
  time_->setText(FromLocal(backup.time));
  keepDays_->setValue(backup.keepDays);
  std::vector<std::pair<std::time_t, std::filesystem::path>> copies;
  std::error_code error;
  // With the error_code form, a missing or unreadable folder gives an empty list instead of an
  // exception.
  for (const auto& entry :
       std::filesystem::directory_iterator(robot_.RunDir() / std::filesystem::path(u8"数据库备份"), error)) {
    // Only entries whose BackupMoment is nonzero are listed, so other files in the folder are
    // skipped.
    if (const std::time_t made = BackupMoment(entry.path()); made != 0) copies.emplace_back(made, entry.path());
  }
  // Sorting pairs in reverse puts the largest time first. For times 100 and 200, the copy made at
  // 200 comes first, and equal times fall back to the path, also descending.
  std::sort(copies.rbegin(), copies.rend());
  copies_->clear();
  for (const auto& copy : copies)
    copies_->addItem(QString::fromStdU16String(copy.second.filename().u16string()));
}

bool DailyBackupTab::Save() {
  BackupSettings backup;
  backup.time = ToLocal(time_->text());
  backup.keepDays = keepDays_->value();
  // SetBackup returns an empty string when it accepts the settings, or else the reason for
  // refusing them.
  const std::string why = robot_.Daily().SetBackup(backup);
  note_->setText(why.empty() ? QString::fromUtf8("已保存") : FromLocal(why));
  // Rereads only on success, so the form then shows the values as the keeper holds them. A refused
  // form keeps the operator's input for correction.
  if (why.empty()) Refresh();
  return why.empty();
}

}  // namespace qunbot
