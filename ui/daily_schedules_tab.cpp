/*
 * Edits the robot's clock-time schedules. Refresh copies them into `shown_` and rebuilds the table
 * from it, so a table row number indexes `shown_`. It also rebuilds the tickable group list, which
 * holds each group's raw name in UserRole and keeps the operator's ticks. Choose loads a schedule
 * from `shown_` into the form, and FromForm builds a ClockSchedule from it. Add, ChangeChosen and
 * DeleteChosen send that schedule to the daily-work keeper and end in Done, which shows the reason
 * or rereads.
 */
#include "ui/daily_schedules_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "robot/daily/daily_work_keeper.h"
#include "robot/robot.h"
#include "ui/qt_text.h"

namespace qunbot {
namespace {

// Short form for building a QString from UTF-8 text.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* button = new QPushButton(U(text), parent);
  button->setObjectName(U(name));
  return button;
}

}  // namespace

DailySchedulesTab::DailySchedulesTab(Robot& robot, QWidget* parent)
    : QWidget(parent),
      robot_(robot),
      rows_(new QTableWidget(0, 6, this)),
      days_(new QComboBox(this)),
      time_(new QLineEdit(this)),
      groups_(new QListWidget(this)),
      picture_(new QLineEdit(this)),
      text_(new QPlainTextEdit(this)),
      on_(new QCheckBox(U("开"), this)),
      note_(new QLabel(this)) {
  rows_->setObjectName(U("列表_定时发送"));
  rows_->setHorizontalHeaderLabels({U("开"), U("日期"), U("时间"), U("群"), U("图片"), U("文字")});
  rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rows_->setSelectionMode(QAbstractItemView::SingleSelection);
  rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows_->horizontalHeader()->setStretchLastSection(true);
  days_->setObjectName(U("组合框_定时日期"));
  days_->setEditable(true);
  // The combo box is editable, so day lists other than the three offered can be typed in.
  days_->addItems({U("每天"), U("工作日"), U("1,3,5")});
  time_->setObjectName(U("编辑框_定时时间"));
  time_->setPlaceholderText(U("09:00"));
  groups_->setObjectName(U("列表_定时群"));
  groups_->setMaximumHeight(80);
  picture_->setObjectName(U("编辑框_定时发送图片"));
  text_->setObjectName(U("编辑框_定时发送文字"));
  text_->setMaximumHeight(60);
  text_->setPlaceholderText(U("文字里可写 {群名}"));
  on_->setObjectName(U("选择框_定时发送开"));
  // A new form starts switched on.
  on_->setChecked(true);
  note_->setObjectName(U("标签_定时发送提示"));
  note_->setWordWrap(true);
  auto* form = new QFormLayout;
  form->addRow(U("日期（每天、工作日或 1,3,5）"), days_);
  form->addRow(U("时间（本机时间 时:分）"), time_);
  form->addRow(U("群（不勾：所有服务中的群）"), groups_);
  form->addRow(U("图片名称"), picture_);
  form->addRow(U("文字"), text_);
  form->addRow(on_);
  auto* add = Button(this, "按钮_添加定时", "添加");
  auto* change = Button(this, "按钮_修改定时", "修改选中的");
  auto* remove = Button(this, "按钮_删除定时", "删除选中的");
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {add, change, remove}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rows_, 1);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(note_);
  connect(add, &QPushButton::clicked, this, [this] { Add(); });
  connect(change, &QPushButton::clicked, this, [this] { ChangeChosen(); });
  connect(remove, &QPushButton::clicked, this, [this] { DeleteChosen(); });
  connect(rows_, &QTableWidget::itemSelectionChanged, this, [this] { Choose(); });
}

void DailySchedulesTab::Refresh() {
  // Replaced as a whole before the table is rebuilt, so row i always shows `shown_[i]`.
  shown_ = robot_.Daily().Schedules();
  rows_->setRowCount(0);
  for (const ClockSchedule& s : shown_) {
    const int at = rows_->rowCount();
    rows_->insertRow(at);
    QStringList groups;
    for (const std::string& g : s.groups) groups << DisplayString(g);
    // A schedule with no groups shows "所有服务中的群" in the group column.
    const QStringList cells = {s.on ? U("开") : U("关"), FromLocal(s.days), FromLocal(s.time),
                               groups.isEmpty() ? U("所有服务中的群") : groups.join(U("、")),
                               FromLocal(s.picture), ToWidgetLines(FromLocal(s.text))};
    for (int c = 0; c < cells.size(); ++c) rows_->setItem(at, c, new QTableWidgetItem(cells[c]));
  }
  // The group list's names to choose from, and those named by schedules but not in the list.
  QStringList names;
  // Starts from the group names in the model's current snapshot.
  for (const GroupRow& row : robot_.Model().Snapshot().groups) names << FromLocal(row.name);
  for (const ClockSchedule& s : shown_) {
    for (const std::string& g : s.groups) {
      // Adds a schedule's group only when it is not yet listed, so a schedule naming a group no
      // longer in the list can still be shown and ticked.
      if (!names.contains(FromLocal(g))) names << FromLocal(g);
    }
  }
  // Ticks are saved by raw name before the list is cleared. For example, if "A" was ticked and is
  // still among `names`, it comes back ticked, so a refresh keeps the form's choice.
  QStringList ticked;
  for (int i = 0; i < groups_->count(); ++i) {
    if (groups_->item(i)->checkState() == Qt::Checked) ticked << groups_->item(i)->data(Qt::UserRole).toString();
  }
  groups_->clear();
  for (const QString& name : names) {
    // The item shows the display form, while UserRole keeps the raw name that FromForm and Choose
    // compare against.
    auto* item = new QListWidgetItem(DisplayString(ToLocal(name)), groups_);
    item->setData(Qt::UserRole, name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked.contains(name) ? Qt::Checked : Qt::Unchecked);
  }
}

ClockSchedule DailySchedulesTab::FromForm() const {
  ClockSchedule s;
  s.days = ToLocal(days_->currentText());
  s.time = ToLocal(time_->text());
  // Collects only ticked groups. None ticked leaves `groups` empty, which the table shows as every
  // served group.
  for (int i = 0; i < groups_->count(); ++i) {
    if (groups_->item(i)->checkState() == Qt::Checked)
      s.groups.push_back(ToLocal(groups_->item(i)->data(Qt::UserRole).toString()));
  }
  s.picture = ToLocal(picture_->text());
  // FromWidgetLines undoes the ToWidgetLines used when showing the text, so unchanged text is
  // stored as it was.
  s.text = ToLocal(FromWidgetLines(text_->toPlainText()));
  s.on = on_->isChecked();
  return s;
}

void DailySchedulesTab::Choose() {
  const int row = rows_->currentRow();
  // Reads from `shown_`, not from the cells, so every field comes back exactly as stored.
  if (row < 0 || row >= static_cast<int>(shown_.size())) return;
  const ClockSchedule& s = shown_[row];
  days_->setCurrentText(FromLocal(s.days));
  time_->setText(FromLocal(s.time));
  for (int i = 0; i < groups_->count(); ++i) {
    const std::string name = ToLocal(groups_->item(i)->data(Qt::UserRole).toString());
    // Compared in local text, so only groups the schedule names exactly are ticked, and every
    // other tick is cleared.
    const bool named = std::find(s.groups.begin(), s.groups.end(), name) != s.groups.end();
    groups_->item(i)->setCheckState(named ? Qt::Checked : Qt::Unchecked);
  }
  picture_->setText(FromLocal(s.picture));
  text_->setPlainText(ToWidgetLines(FromLocal(s.text)));
  on_->setChecked(s.on);
}

bool DailySchedulesTab::Done(const std::string& why) {
  note_->setText(FromLocal(why));
  // On success the note is cleared and the table, `shown_` and the group list are reread.
  if (!why.empty()) return false;
  Refresh();
  return true;
}

bool DailySchedulesTab::Add() { return Done(robot_.Daily().AddSchedule(FromForm())); }

bool DailySchedulesTab::ChangeChosen() {
  const int row = rows_->currentRow();
  if (row < 0 || row >= static_cast<int>(shown_.size())) return Done(LocalOf("先选中要修改的一条"));
  ClockSchedule s = FromForm();
  // The id comes from `shown_`, so the chosen schedule is replaced by the form's fields while
  // keeping its identity.
  s.id = shown_[row].id;
  return Done(robot_.Daily().ChangeSchedule(s));
}

bool DailySchedulesTab::DeleteChosen() {
  const int row = rows_->currentRow();
  if (row < 0 || row >= static_cast<int>(shown_.size())) return Done(LocalOf("先选中要删除的一条"));
  // Deletes by the id of `shown_[row]`, which matches the table row because both come from the
  // same Refresh.
  return Done(robot_.Daily().DeleteSchedule(shown_[row].id));
}

}  // namespace qunbot
