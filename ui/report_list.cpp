/*
 * A QTreeWidget set up as a flat, single-selection, read-only report whose rows carry a check box
 * and a hidden id in column 0. AppendRow gives each row a serial from next_id_, while ShowRows
 * rebuilds with the model's ids, so RowId and RowOfId map between indexes and whichever ids the
 * rows hold. When the ids match in order, ShowRows keeps the shown items and rewrites only what
 * changed.
 */
#include "ui/report_list.h"

#include <QHeaderView>
#include <QStyleOptionHeader>

namespace qunbot {
namespace {
// The data role of column 0 that holds the row id; RowId reads it back as an unsigned 64-bit
// number.
constexpr int kIdRole = Qt::UserRole + 1;

// A header whose sections are measured in its own font. Qt measures them in bold, which loads the
// CJK font's bold face (4 MB resident) only to size the column titles; these titles are never
// drawn in bold.
class PlainHeader : public QHeaderView {
 public:
  explicit PlainHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // as a tree view's own header
  }

 protected:
  // Fills the option as the base header would for this section and its title, but with the
  // header's own font metrics; with no model there is no title and the size is empty.
  QSize sectionSizeFromContents(int logicalIndex) const override {
    if (model() == nullptr) return {};
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    option.fontMetrics = fontMetrics();
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
  }
};

}  // namespace

ReportList::ReportList(const QVector<ListColumn>& columns, QWidget* parent) : QTreeWidget(parent) {
  // Installed before the columns are set, so the titles and widths below are held by this header.
  setHeader(new PlainHeader(this));
  setColumnCount(columns.size());
  QStringList titles;
  for (const ListColumn& column : columns) titles << column.title;
  setHeaderLabels(titles);
  for (int i = 0; i < columns.size(); ++i) setColumnWidth(i, columns[i].width);
  // Without stretching, each column keeps the width given in `columns`.
  header()->setStretchLastSection(false);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QString ReportList::Cell(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (item == nullptr || column < 0 || column >= columnCount()) return {};
  return item->text(column);
}

void ReportList::SetCell(int row, int column, const QString& text) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (item == nullptr || column < 0 || column >= columnCount()) return;
  item->setText(column, text);
}

bool ReportList::IsTicked(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item != nullptr && item->checkState(0) == Qt::Checked;
}

void ReportList::SetTicked(int row, bool ticked) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

// Serials only grow, so AppendRow never hands out a deleted row's serial again; the return is the
// new last index.
int ReportList::AppendRow(const QString& caption) {
  auto* item = new QTreeWidgetItem();
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setText(0, caption);
  item->setCheckState(0, Qt::Unchecked);
  item->setData(0, kIdRole, next_id_++);
  addTopLevelItem(item);
  return topLevelItemCount() - 1;
}

void ReportList::DeleteRow(int row) {
  if (row < 0 || row >= topLevelItemCount()) return;
  delete takeTopLevelItem(row);
}

// Ids are compared position by position: shown ids 4,7 against rows 4,7 keep the items and only
// changed cells are written, while rows 7,4 or just 4 rebuild the list.
void ReportList::ShowRows(const QVector<ListRow>& rows) {
  bool same = rows.size() == topLevelItemCount();
  for (int row = 0; same && row < rows.size(); ++row) same = RowId(row) == rows[row].id;
  if (!same) {
    clear();
    for (const ListRow& row : rows) {
      AppendRow(QString());
      // The serial AppendRow gave is replaced by the model's id.
      topLevelItem(topLevelItemCount() - 1)->setData(0, kIdRole, row.id);
    }
  }
  for (int row = 0; row < rows.size(); ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    for (int column = 0; column < columnCount(); ++column) {
      // Missing cells show as empty text, and cells past columnCount are ignored.
      const QString text = column < rows[row].cells.size() ? rows[row].cells[column] : QString();
      if (item->text(column) != text) item->setText(column, text);
    }
    const Qt::CheckState tick = rows[row].ticked ? Qt::Checked : Qt::Unchecked;
    if (item->checkState(0) != tick) item->setCheckState(0, tick);
  }
}

quint64 ReportList::RowId(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item == nullptr ? 0 : item->data(0, kIdRole).toULongLong();
}

int ReportList::RowOfId(quint64 id) const {
  for (int row = 0; row < topLevelItemCount(); ++row) {
    if (RowId(row) == id) return row;
  }
  return -1;
}

int ReportList::SelectedRow() const {
  // In single-selection mode at most one item is selected; -1 when none is.
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

}  // namespace qunbot
