// StatisticsDialog: the window's statistics and exports, in a dialog of its own ("群统计与导出")
// that the button `按钮_群统计` below the status line opens.
//
// Above: a scope (every served group, or one group of the group list), a refresh button and the
// statistics chart — the core's SVG (charts/statistics_chart.h), the very bytes the web console
// serves. Below: what to export (邀请记录, 邀请排行, 移除记录, 群统计), the format (CSV, XLSX), an
// optional first and last day, and "导出…", which asks where to save (a save dialog) and writes
// the file through export/export_table.h: under a temporary name first, the chosen name only once
// whole, so a failure (a full disk, a folder not writable) leaves nothing half-written there. The
// export runs as a job of the robot's operator worker (the ranking asks the service for the
// members there); the dialog says the outcome when it comes, and never waits.
//
// Threads: create and use on the window thread. The robot must outlive the dialog; an answer that
// comes after the dialog is gone is dropped.
#ifndef QUNBOT_APP_STATISTICS_DIALOG_H_
#define QUNBOT_APP_STATISTICS_DIALOG_H_

#include <QByteArray>
#include <QDialog>
#include <QString>

#include "export/export_request.h"
#include "robot/state/robot_state.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace qunbot {

class Robot;

class StatisticsDialog : public QDialog {
  Q_OBJECT
 public:
  StatisticsDialog(Robot& robot, QWidget* parent);

  // Shows the dialog (its scope list filled from the group list) and charts anew.
  void Open();
  // Chooses the scope: a group row, or 0 for every served group.
  void Choose(RowId group);
  // Charts the chosen scope; the picture follows (chartShown).
  void Refresh();
  // The export the controls describe, for the chosen scope.
  ExportRequest Request() const;
  // Exports what the controls describe into `file` (the save dialog's answer); exportDone follows.
  void ExportTo(const QString& file);
  const QByteArray& Svg() const { return svg_; }
  // What the dialog said about the last export.
  QString Note() const;

 signals:
  void chartShown();
  // `problem` empty: the file is whole.
  void exportDone(const QString& problem);

 private:
  void FillScopes();
  void Show(const QByteArray& svg);
  void AskWhere();
  void Exported(const QString& file, const std::string& problem, size_t rows);

  Robot& robot_;
  QComboBox* scope_;
  QPushButton* refresh_;
  QLabel* note_;
  QLabel* picture_;
  QComboBox* what_;
  QComboBox* format_;
  QCheckBox* fromOn_;
  QDateEdit* from_;
  QCheckBox* toOn_;
  QDateEdit* to_;
  QPushButton* export_;
  QLabel* exportNote_;
  QByteArray svg_;
  int asked_ = 0;  // the number of the last chart asked for: older answers are dropped
};

}  // namespace qunbot

#endif  // QUNBOT_APP_STATISTICS_DIALOG_H_
