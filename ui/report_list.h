// ReportList: a report-style list view with a check box on every row (`超级列表框_…`).
//
// Rows are top-level items; columns have fixed titles and widths. Every row carries an id that
// never changes while the row lives (a serial of the list's own, or the id of the model's row it
// shows), so work that finishes later can find its row again after other rows have gone. Rows
// are appended unticked.
//
// Threads: the window thread only (it is a widget). Out-of-range rows or columns read as empty
// text / false and writes to them do nothing.
#ifndef QUNBOT_UI_REPORT_LIST_H_
#define QUNBOT_UI_REPORT_LIST_H_

#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVector>

namespace qunbot {

struct ListColumn {
  QString title;
  int width;
};

// A row as a model holds it: its id, its cells in column order, its tick.
struct ListRow {
  quint64 id = 0;
  QStringList cells;
  bool ticked = false;
};

class ReportList : public QTreeWidget {
  Q_OBJECT
 public:
  ReportList(const QVector<ListColumn>& columns, QWidget* parent = nullptr);

  int RowCount() const { return topLevelItemCount(); }
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);
  bool IsTicked(int row) const;
  void SetTicked(int row, bool ticked);
  // Appends an unticked row whose column 0 is `caption`; returns its index.
  int AppendRow(const QString& caption);
  void DeleteRow(int row);
  void DeleteAllRows() { clear(); }
  // Shows exactly `rows`: when the ids are those shown, in the same order, the cells and ticks
  // are updated in place (the selection stays); otherwise the list is filled anew.
  void ShowRows(const QVector<ListRow>& rows);

  // The row's serial id (0 for no row) and the row that holds an id now (-1 when it is gone).
  quint64 RowId(int row) const;
  int RowOfId(quint64 id) const;
  // The highlighted row, -1 when none.
  int SelectedRow() const;

 private:
  quint64 next_id_ = 1;
};

}  // namespace qunbot

#endif  // QUNBOT_UI_REPORT_LIST_H_
