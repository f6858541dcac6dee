// ChartDialog: the window's invitation chart, in a dialog of its own ("邀请图表") that the button
// `按钮_邀请图表` below the status line opens; the form's other controls stay as they are.
//
// A choice of scope (every served group, or one group of the group list) and a refresh button; the
// picture is the core's SVG, drawn by Qt's SVG image reader (loaded when the first chart shows) (charts/invitation_chart.h), the very bytes the web console serves for
// the same counts. Counting runs as a job of the robot's operator worker (it asks the service for
// the members); the dialog shows the picture when it comes, and never waits for it.
//
// Threads: create and use on the window thread. The robot must outlive the dialog; a chart that
// comes after the dialog is gone is dropped.
#ifndef QUNBOT_APP_CHART_DIALOG_H_
#define QUNBOT_APP_CHART_DIALOG_H_

#include <QByteArray>
#include <QDialog>

#include "robot/state/robot_state.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qunbot {

class Robot;

class ChartDialog : public QDialog {
  Q_OBJECT
 public:
  ChartDialog(Robot& robot, QWidget* parent);

  // Shows the dialog (its scope list filled from the group list) and counts anew.
  void Open();
  // Chooses the scope: a group row, or 0 for every served group.
  void Choose(RowId group);
  // Counts the chosen scope's invitations; the picture follows (chartShown).
  void Refresh();
  // The SVG shown last.
  const QByteArray& Svg() const { return svg_; }

 signals:
  void chartShown();

 private:
  void FillScopes();
  void Show(const QByteArray& svg);

  Robot& robot_;
  QComboBox* scope_;
  QPushButton* refresh_;
  QLabel* note_;
  QLabel* picture_;
  QByteArray svg_;
  int asked_ = 0;  // the number of the last count asked for: older answers are dropped
};

}  // namespace qunbot

#endif  // QUNBOT_APP_CHART_DIALOG_H_
