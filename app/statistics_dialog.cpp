/*
 * Builds the dialog's controls, fills the scope list from the group snapshot, and asks the robot
 * for charts and exports with callbacks. Each callback posts its result back to the window thread
 * through the application object, guarded by a QPointer to the dialog. Charts are numbered so that
 * only the newest answer is shown. An export disables its button until Exported reports the
 * written row count or the problem.
 */
#include "app/statistics_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/svg_picture.h"
#include "charts/statistics_chart.h"
#include "export/export_table.h"
#include "robot/robot.h"
#include "robot/stats/daily_statistics.h"
#include "ui/qt_text.h"

namespace qunbot {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Goes through UTF-16 so the file name's characters keep their form in the path.
std::filesystem::path PathOf(const QString& file) { return std::filesystem::path(file.toStdU16String()); }

}  // namespace

StatisticsDialog::StatisticsDialog(Robot& robot, QWidget* parent)
    : QDialog(parent),
      robot_(robot),
      scope_(new QComboBox(this)),
      refresh_(new QPushButton(U("刷新"), this)),
      note_(new QLabel(this)),
      picture_(new QLabel(this)),
      what_(new QComboBox(this)),
      format_(new QComboBox(this)),
      fromOn_(new QCheckBox(U("从"), this)),
      from_(new QDateEdit(QDate::currentDate().addDays(-29), this)),
      toOn_(new QCheckBox(U("到"), this)),
      to_(new QDateEdit(QDate::currentDate(), this)),
      export_(new QPushButton(U("导出…"), this)),
      exportNote_(new QLabel(this)) {
  setObjectName(U("对话框_群统计"));
  setWindowTitle(U("群统计与导出"));
  scope_->setObjectName(U("组合框_统计范围"));
  refresh_->setObjectName(U("按钮_刷新统计"));
  picture_->setObjectName(U("统计图表"));
  picture_->setFixedSize(760, 500);
  what_->setObjectName(U("组合框_导出内容"));
  for (ExportWhat what : {ExportWhat::kInvitations, ExportWhat::kRanking, ExportWhat::kRemovals,
                          ExportWhat::kStatistics}) {
    // Each item's data holds the enum as an int, which Request casts back.
    what_->addItem(FromLocal(ExportTitle(what)), static_cast<int>(what));
  }
  format_->setObjectName(U("组合框_导出格式"));
  format_->addItem(U("CSV"), static_cast<int>(ExportFormat::kCsv));
  format_->addItem(U("Excel (XLSX)"), static_cast<int>(ExportFormat::kXlsx));
  fromOn_->setObjectName(U("选择框_导出起始"));
  from_->setObjectName(U("日期框_导出起始"));
  toOn_->setObjectName(U("选择框_导出截止"));
  to_->setObjectName(U("日期框_导出截止"));
  for (QDateEdit* day : {from_, to_}) {
    day->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    day->setCalendarPopup(true);
    day->setEnabled(false);
  }
  export_->setObjectName(U("按钮_导出"));
  exportNote_->setObjectName(U("标签_导出结果"));
  exportNote_->setWordWrap(true);
  auto* bar = new QHBoxLayout;
  bar->addWidget(scope_, 1);
  bar->addWidget(refresh_);
  auto* exports = new QHBoxLayout;
  for (QWidget* widget : std::initializer_list<QWidget*>{what_, format_, fromOn_, from_, toOn_, to_, export_})
    exports->addWidget(widget);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(note_);
  layout->addWidget(picture_);
  layout->addLayout(exports);
  layout->addWidget(exportNote_);
  connect(refresh_, &QPushButton::clicked, this, &StatisticsDialog::Refresh);
  connect(scope_, &QComboBox::activated, this, &StatisticsDialog::Refresh);
  connect(fromOn_, &QCheckBox::toggled, from_, &QWidget::setEnabled);
  connect(toOn_, &QCheckBox::toggled, to_, &QWidget::setEnabled);
  connect(export_, &QPushButton::clicked, this, &StatisticsDialog::AskWhere);
}

void StatisticsDialog::FillScopes() {
  // The current choice is kept across the refill by its row id. A group that is gone from the
  // snapshot, or a first fill with no choice yet, falls back to index 0, which is every served
  // group.
  const QVariant chosen = scope_->currentData();
  scope_->clear();
  scope_->addItem(U("所有服务中的群"), QVariant::fromValue<qulonglong>(0));
  for (const GroupRow& row : robot_.Model().Snapshot().groups) {
    scope_->addItem(DisplayString(row.name), QVariant::fromValue<qulonglong>(row.id));
  }
  const int index = chosen.isValid() ? scope_->findData(chosen) : 0;
  scope_->setCurrentIndex(index < 0 ? 0 : index);
}

void StatisticsDialog::Open() {
  FillScopes();
  show();
  raise();
  activateWindow();
  Refresh();
}

void StatisticsDialog::Choose(RowId group) {
  FillScopes();
  const int index = scope_->findData(QVariant::fromValue<qulonglong>(group));
  scope_->setCurrentIndex(index < 0 ? 0 : index);
}

void StatisticsDialog::Refresh() {
  FillScopes();  // a new login gives the groups new rows: a scope that is gone becomes every group
  // Each refresh takes a new number and its answer carries that number. After two refreshes,
  // answer 1 is dropped even if it arrives after answer 2.
  const int asked = ++asked_;
  note_->setText(U("正在统计…"));
  QPointer<StatisticsDialog> dialog(this);
  // The SVG text is made inside the callback, wherever ChartStatistics runs it, and handed on as a
  // QByteArray copy. The queued call then touches the dialog only if it still exists.
  robot_.ChartStatistics(scope_->currentData().toULongLong(), [dialog, asked](StatisticsChart chart) {
    const std::string svg = StatisticsChartSvg(chart);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [dialog, asked, bytes = QByteArray(svg.data(), static_cast<qsizetype>(svg.size()))] {
          if (dialog && dialog->asked_ == asked) dialog->Show(bytes);
        },
        Qt::QueuedConnection);
  });
}

void StatisticsDialog::Show(const QByteArray& svg) {
  svg_ = svg;
  ShowSvgPicture(picture_, svg_);
  note_->clear();
  emit chartShown();
}

ExportRequest StatisticsDialog::Request() const {
  ExportRequest request;
  request.what = static_cast<ExportWhat>(what_->currentData().toInt());
  request.format = static_cast<ExportFormat>(format_->currentData().toInt());
  const RowId row = scope_->currentData().toULongLong();
  // Scope 0 leaves the group name empty, which means every served group.
  for (const GroupRow& each : robot_.Model().Snapshot().groups)
    if (row != 0 && each.id == row) request.group = each.name;
  // A ranking never carries a day range, whatever the check boxes say.
  if (request.what != ExportWhat::kRanking) {
    if (fromOn_->isChecked()) request.fromDay = from_->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    if (toOn_->isChecked()) request.toDay = to_->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  }
  return request;
}

void StatisticsDialog::AskWhere() {
  // The scopes are refilled first, so the suggested file name uses a scope that still exists.
  FillScopes();
  const ExportRequest request = Request();
  const QString name = FromLocal(ExportFileName(request, DayOf(std::time(nullptr))));
  const QString filter = request.format == ExportFormat::kCsv ? U("CSV 文件 (*.csv)") : U("Excel 工作簿 (*.xlsx)");
  const QString file = QFileDialog::getSaveFileName(this, U("导出到"), QDir::home().filePath(name), filter);
  if (!file.isEmpty()) ExportTo(file);
}

void StatisticsDialog::ExportTo(const QString& file) {
  const ExportRequest request = Request();
  // The button comes back only in Exported, so this dialog runs one export at a time.
  export_->setEnabled(false);
  exportNote_->setText(U("正在导出…"));
  QPointer<StatisticsDialog> dialog(this);
  Robot& robot = robot_;
  // Writes the file (off the window thread) and tells the dialog on the window thread.
  auto write = [dialog, file, request, &robot](const std::vector<RankingPlace>& ranking, std::string problem) {
    ExportResult result;
    result.problem = std::move(problem);
    if (result.problem.empty()) {
      // For 群统计, the robot's WriteStatistics runs before the file is written.
      if (request.what == ExportWhat::kStatistics) robot.WriteStatistics();
      result = ExportToFile(*robot.Context().store, request, ranking, PathOf(file));
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [dialog, file, result] {
          if (dialog) dialog->Exported(file, result.problem, result.rows);
        },
        Qt::QueuedConnection);
  };
  if (request.what == ExportWhat::kRanking) {
    RowId row = scope_->currentData().toULongLong();
    // A problem from the ranking skips the file and is reported as the outcome.
    robot_.RankInvitations(row, [write](std::vector<RankingPlace> places, std::string problem) {
      write(places, std::move(problem));
    });
  } else {
    robot_.RunJob([write] { write({}, ""); });
  }
}

void StatisticsDialog::Exported(const QString& file, const std::string& problem, size_t rows) {
  export_->setEnabled(true);
  if (problem.empty()) {
    exportNote_->setText(U("已导出 %1 行到 %2").arg(rows).arg(QDir::toNativeSeparators(file)));
  } else {
    exportNote_->setText(U("导出失败：") + DisplayString(problem));
  }
  // The signal carries an empty string on success.
  emit exportDone(problem.empty() ? QString() : FromLocal(problem));
}

QString StatisticsDialog::Note() const { return exportNote_->text(); }

}  // namespace qunbot
