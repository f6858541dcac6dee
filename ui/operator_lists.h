// OperatorLists: the operator's gestures on the three lists of the main window, handed to the
// robot's commands (robot/operator_commands.h): the double-click on the group list or its button
// "载入成员" (its members fill the member list; with no highlighted group the member list is
// emptied), the member list's pop-up menu "菜单" (清空邀请统计, 增加管理员, 删除管理员, 踢掉群成员, 查明细, 查成员), the member
// search button `按钮1` and the blacklist's button "移出黑名单" (the ticked rows leave the list).
//
// The commands run on the robot's operator worker, one after the other in the order chosen; their
// results reach the window through the model, as every change does. Nothing here waits.
//
// Threads: create and use on the window thread. The robot must outlive the object.
#ifndef QUNBOT_UI_OPERATOR_LISTS_H_
#define QUNBOT_UI_OPERATOR_LISTS_H_

#include <QObject>
#include <QPointer>

class QMenu;
class QWidget;
class QPoint;

namespace qunbot {

class Robot;
class ReportList;

class OperatorLists : public QObject {
  Q_OBJECT
 public:
  // Finds the controls by name among `window`'s children and connects the handlers; when the
  // window has a signal pageMade(QWidget*), the controls of each page it makes later too.
  OperatorLists(Robot& robot, QWidget* window);

  // True while a command runs or waits (or waits for the operator's answer).
  bool Busy() const;

 public slots:
  // Connects the handlers of the controls found within `page`, a part of the window made after
  // this object (each page once).
  void Bind(QWidget* page);
  void LoadSelectedGroup();
  // A command of "菜单" by its text.
  void RunMenuCommand(const QString& command);
  void SearchMembers();
  void RemoveFromBlacklist();
  void PopUpMenu(const QPoint& position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Robot& robot_;
  ReportList* groups_ = nullptr;
  ReportList* members_ = nullptr;
  ReportList* blacklist_ = nullptr;
  QMenu* menu_ = nullptr;
  QPointer<QWidget> group_viewport_;  // watched for double-clicks below the rows
};

}  // namespace qunbot

#endif  // QUNBOT_UI_OPERATOR_LISTS_H_
