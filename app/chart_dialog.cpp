/*
 * Shows an invitation chart for a scope picked from the robot's group snapshot. Refresh numbers
 * each request and hands the robot a callback, which turns the counts into SVG and queues the
 * bytes to the application object. There a guarded dialog pointer and the request number drop
 * answers meant for a closed dialog or a superseded request. Show keeps the bytes, draws them and
 * emits chartShown.
 */
#include "app/chart_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/svg_picture.h"
#include "charts/invitation_chart.h"
#include "robot/robot.h"
#include "ui/qt_text.h"

namespace qunbot {

ChartDialog::ChartDialog(Robot& robot, QWidget* parent)
    : QDialog(parent),
      robot_(robot),
      scope_(new QComboBox(this)),
      refresh_(new QPushButton(QString::fromUtf8("刷新"), this)),
      note_(new QLabel(this)),
      picture_(new QLabel(this)) {
  setObjectName(QString::fromUtf8("对话框_邀请图表"));
  setWindowTitle(QString::fromUtf8("邀请图表"));
  scope_->setObjectName(QString::fromUtf8("组合框_图表范围"));
  refresh_->setObjectName(QString::fromUtf8("按钮_刷新图表"));
  picture_->setObjectName(QString::fromUtf8("图表"));
  picture_->setFixedSize(760, 340);
  auto* bar = new QHBoxLayout;
  bar->addWidget(scope_, 1);
  bar->addWidget(refresh_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(note_);
  layout->addWidget(picture_);
  connect(refresh_, &QPushButton::clicked, this, &ChartDialog::Refresh);
  connect(scope_, &QComboBox::activated, this, &ChartDialog::Refresh);
}

void ChartDialog::FillScopes() {
  // Remembered across the refill: a group still listed stays chosen, while one that is gone gives
  // findData -1 and falls back to item 0, every served group.
  const QVariant chosen = scope_->currentData();
  scope_->clear();
  scope_->addItem(QString::fromUtf8("所有服务中的群"), QVariant::fromValue<qulonglong>(0));
  for (const GroupRow& row : robot_.Model().Snapshot().groups) {
    scope_->addItem(DisplayString(row.name), QVariant::fromValue<qulonglong>(row.id));  // emoji shown
  }
  // On the first fill the list was empty, so the remembered value is invalid and item 0 is chosen.
  const int index = chosen.isValid() ? scope_->findData(chosen) : 0;
  scope_->setCurrentIndex(index < 0 ? 0 : index);
}

void ChartDialog::Open() {
  FillScopes();
  show();
  raise();
  activateWindow();
  Refresh();
}

void ChartDialog::Choose(RowId group) {
  FillScopes();
  const int index = scope_->findData(QVariant::fromValue<qulonglong>(group));
  scope_->setCurrentIndex(index < 0 ? 0 : index);
}

void ChartDialog::Refresh() {
  FillScopes();  // a new login gives the groups new rows: a scope that is gone becomes every group
  // Two quick clicks ask 1 then 2; if answer 1 arrives last, asked_ is already 2 and it is
  // dropped.
  const int asked = ++asked_;
  note_->setText(QString::fromUtf8("正在统计…"));
  QPointer<ChartDialog> dialog(this);
  robot_.ChartInvitations(
      scope_->currentData().toULongLong(), [dialog, asked](InvitationChart chart) {
        const std::string svg = InvitationChartSvg(chart);
        // On the window thread, where the pointer may be read.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [dialog, asked, bytes = QByteArray(svg.data(), static_cast<qsizetype>(svg.size()))] {
              if (dialog && dialog->asked_ == asked) dialog->Show(bytes);
            },
            Qt::QueuedConnection);
      });
}

void ChartDialog::Show(const QByteArray& svg) {
  svg_ = svg;
  ShowSvgPicture(picture_, svg_);
  note_->clear();
  emit chartShown();
}

}  // namespace qunbot
