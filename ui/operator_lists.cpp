#include "ui/operator_lists.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "robot/robot.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"

namespace qunbot {

OperatorLists::OperatorLists(Robot& robot, QWidget* window) : QObject(window), robot_(robot) {
  menu_ = window->findChild<QMenu*>(QString::fromUtf8("菜单"));
  if (menu_ != nullptr) {
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) { RunMenuCommand(action->text()); });
  }
  Bind(window);
  // A window that makes some pages later (the main window) announces each; their controls are
  // bound then. A window without that signal is bound once, above.
  if (window->metaObject()->indexOfSignal("pageMade(QWidget*)") >= 0) {
    connect(window, SIGNAL(pageMade(QWidget*)), this, SLOT(Bind(QWidget*)));
  }
}

void OperatorLists::Bind(QWidget* within) {
  // A double-click anywhere in the group list loads the selected group, or empties the member
  // list when no row is selected: on a row through the view's signal, below the rows here.
  if (auto* groups = within->findChild<ReportList*>(FromLocal(ListName(RobotList::kGroups)))) {
    groups_ = groups;
    connect(groups_, &QTreeWidget::itemDoubleClicked, this, [this] { LoadSelectedGroup(); });
    group_viewport_ = groups_->viewport();
    group_viewport_->installEventFilter(this);
  }
  if (auto* members = within->findChild<ReportList*>(FromLocal(ListName(RobotList::kMembers)))) {
    members_ = members;
    members_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(members_, &QWidget::customContextMenuRequested, this, &OperatorLists::PopUpMenu);
  }
  // The button beside the group list does what the double-click does.
  if (auto* button = within->findChild<QPushButton*>(QString::fromUtf8("按钮_载入成员"))) {
    connect(button, &QPushButton::clicked, this, &OperatorLists::LoadSelectedGroup);
  }
  if (auto* button = within->findChild<QPushButton*>(QString::fromUtf8("按钮1"))) {
    connect(button, &QPushButton::clicked, this, &OperatorLists::SearchMembers);
  }
  if (auto* blacklist = within->findChild<ReportList*>(FromLocal(ListName(RobotList::kBlacklist)))) {
    blacklist_ = blacklist;
  }
  if (auto* button = within->findChild<QPushButton*>(QString::fromUtf8("按钮_移出黑名单"))) {
    connect(button, &QPushButton::clicked, this, &OperatorLists::RemoveFromBlacklist);
  }
}

bool OperatorLists::Busy() const { return robot_.OperatorBusy(); }

bool OperatorLists::eventFilter(QObject* watched, QEvent* event) {
  // The viewport is compared by its remembered address, never through the list: while the list
  // is being destroyed it still delivers events to its viewport and is no list any more.
  if (event->type() == QEvent::MouseButtonDblClick && watched != nullptr && watched == group_viewport_.data() &&
      groups_->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
    LoadSelectedGroup();
  }
  return QObject::eventFilter(watched, event);
}

void OperatorLists::LoadSelectedGroup() {
  if (groups_ == nullptr) return;
  const int row = groups_->SelectedRow();
  robot_.LoadMembers(row < 0 ? 0 : groups_->RowId(row));
}

void OperatorLists::RunMenuCommand(const QString& command) {
  if (const auto chosen = MenuCommandOf(ToLocal(command))) robot_.RunCommand(*chosen);
}

void OperatorLists::SearchMembers() { robot_.SearchMembers(); }

void OperatorLists::RemoveFromBlacklist() {
  if (blacklist_ == nullptr) return;
  std::vector<RowId> ids;
  for (int row = 0; row < blacklist_->RowCount(); ++row) {
    if (blacklist_->IsTicked(row)) ids.push_back(blacklist_->RowId(row));
  }
  robot_.RemoveFromBlacklist(ids);
}

void OperatorLists::PopUpMenu(const QPoint& position) {
  if (menu_ != nullptr && members_ != nullptr) menu_->popup(members_->viewport()->mapToGlobal(position));
}

}  // namespace qunbot
