/*
 * Lists the friend requests the robot holds as pending and answers the chosen one. Refresh
 * rebuilds the table from the robot context's request list and fills `ids_` row by row.
 * AnswerChosen passes the chosen row's id and the accept flag to the robot, then rereads the list.
 */
#include "ui/daily_requests_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "robot/robot.h"
#include "ui/qt_text.h"

namespace qunbot {

// A read-only, whole-row, single-selection table, so `currentRow()` names the one request to
// answer.
DailyRequestsTab::DailyRequestsTab(Robot& robot, QWidget* parent)
    : QWidget(parent), robot_(robot), rows_(new QTableWidget(0, 3, this)) {
  rows_->setObjectName(QString::fromUtf8("列表_好友申请"));
  rows_->setHorizontalHeaderLabels(
      {QString::fromUtf8("时间"), QString::fromUtf8("名字"), QString::fromUtf8("申请内容")});
  rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rows_->setSelectionMode(QAbstractItemView::SingleSelection);
  rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows_->horizontalHeader()->setStretchLastSection(true);
  auto* accept = new QPushButton(QString::fromUtf8("同意"), this);
  accept->setObjectName(QString::fromUtf8("按钮_同意好友"));
  auto* ignore = new QPushButton(QString::fromUtf8("忽略"), this);
  ignore->setObjectName(QString::fromUtf8("按钮_忽略好友"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(accept);
  buttons->addWidget(ignore);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rows_, 1);
  layout->addLayout(buttons);
  connect(accept, &QPushButton::clicked, this, [this] { AnswerChosen(true); });
  connect(ignore, &QPushButton::clicked, this, [this] { AnswerChosen(false); });
}

void DailyRequestsTab::Refresh() {
  rows_->setRowCount(0);
  ids_.clear();
  // Each row's id is pushed with the row, so `ids_[r]` belongs to table row r.
  for (const PendingFriendRequest& r : robot_.Context().friendRequests.List()) {
    const int at = rows_->rowCount();
    rows_->insertRow(at);
    rows_->setItem(at, 0, new QTableWidgetItem(DisplayString(r.time)));
    rows_->setItem(at, 1, new QTableWidgetItem(DisplayString(r.name)));
    rows_->setItem(at, 2, new QTableWidgetItem(DisplayString(r.text)));
    ids_.push_back(r.id);
  }
}

bool DailyRequestsTab::AnswerChosen(bool accept) {
  const int row = rows_->currentRow();
  // No current row, or a row with no id, answers nothing and returns false.
  if (row < 0 || row >= static_cast<int>(ids_.size())) return false;
  const bool answered = robot_.AnswerFriendRequest(ids_[row], accept);
  // The table is reread whatever the answer's result, so an answered request, or one the robot no
  // longer has, leaves the table.
  Refresh();
  return answered;
}

}  // namespace qunbot
