/*
 * Carries the robot's window calls to the real main window. Each method finds a control, list,
 * tray or sound by name and acts on it inside OnWindow, which runs the work directly on the port's
 * thread and otherwise queues it there and waits. Names and texts cross with FromLocal and
 * ToLocal. An unknown name or a destroyed window (window_ is a QPointer) makes reads give empty,
 * false, 0 or -1 and writes do nothing. Log lines pass through log_sink_ first.
 */
#include "app/qt_window_port.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/alert_sound.h"
#include "app/app_icon.h"
#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/tray_notifier.h"
#include "robot/log_line.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"

namespace qunbot {

int ShowNoticeMessageBox(QWidget* parent, int icon, const QString& text) {
  QMessageBox box(parent);
  box.setWindowTitle(QString::fromUtf8("友情提示"));
  box.setText(text);
  // Icon codes 16, 32, 48 and 64 give critical, question, warning and information; any other code
  // shows no icon.
  box.setIcon(icon == 16 ? QMessageBox::Critical
              : icon == 32 ? QMessageBox::Question
              : icon == 48 ? QMessageBox::Warning
              : icon == 64 ? QMessageBox::Information
                           : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  // The box offers only OK, so 1 is returned however it was closed.
  return 1;  // OK
}

QtWindowPort::QtWindowPort(MainWindow* window, TrayNotifier* tray)
    : window_(window), tray_(tray), sound_(new AlertSound(this)) {
  // window_ is read when a notice is shown, so the box is parented to the window while it exists
  // and to nothing once it is gone.
  notice_ = [this](int icon, const QString& text) { return ShowNoticeMessageBox(window_, icon, text); };
}

QtWindowPort::~QtWindowPort() = default;

void QtWindowPort::SetNoticeHandler(NoticeHandler handler) {
  // Replaced on the window thread, so it cannot change while NoticeBox uses it there; from a
  // worker after Close() the replacement is skipped.
  OnWindow([&] { notice_ = std::move(handler); });
}

ReportList* QtWindowPort::List(const std::string& name) const {
  return window_ ? window_->List(FromLocal(name)) : nullptr;
}

std::string QtWindowPort::ControlText(const std::string& control) {
  return OnWindow([&]() -> std::string {
    // Casts are tried in order and the first that fits wins; PictureBox comes ahead of QLabel so a
    // picture box always reads empty, and QAbstractButton covers check boxes too.
    QWidget* widget = window_ ? window_->Control<QWidget>(FromLocal(control)) : nullptr;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return ToLocal(edit->text());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return ToLocal(FromWidgetLines(edit->toPlainText()));
    if (qobject_cast<PictureBox*>(widget) != nullptr) return {};
    if (auto* label = qobject_cast<QLabel*>(widget)) return ToLocal(FromWidgetLines(label->text()));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return ToLocal(button->text());
    if (auto* box = qobject_cast<QGroupBox*>(widget)) return ToLocal(box->title());
    return {};
  });
}

void QtWindowPort::SetControlText(const std::string& control, const std::string& text) {
  OnWindow([&] {
    QWidget* widget = window_ ? window_->Control<QWidget>(FromLocal(control)) : nullptr;
    const QString value = FromLocal(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      edit->setText(value);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
      multi->setPlainText(ToWidgetLines(value));
    } else if (qobject_cast<PictureBox*>(widget) != nullptr) {
      // a picture box has no text
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(ToWidgetLines(value));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setText(value);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
      box->setTitle(value);
    }
  });
}

bool QtWindowPort::IsChecked(const std::string& checkBox) {
  return OnWindow([&] {
    auto* box = window_ ? window_->Control<QCheckBox>(FromLocal(checkBox)) : nullptr;
    return box != nullptr && box->isChecked();
  });
}

void QtWindowPort::SetChecked(const std::string& checkBox, bool checked) {
  OnWindow([&] {
    if (auto* box = window_ ? window_->Control<QCheckBox>(FromLocal(checkBox)) : nullptr) box->setChecked(checked);
  });
}

int QtWindowPort::RowCount(const std::string& list) {
  return OnWindow([&] {
    ReportList* rows = List(list);
    return rows ? rows->RowCount() : 0;
  });
}

std::string QtWindowPort::CellText(const std::string& list, int row, int column) {
  return OnWindow([&]() -> std::string {
    ReportList* rows = List(list);
    return rows ? ToLocal(rows->Cell(row, column)) : std::string();
  });
}

void QtWindowPort::SetCellText(const std::string& list, int row, int column, const std::string& text) {
  OnWindow([&] {
    if (ReportList* rows = List(list)) rows->SetCell(row, column, FromLocal(text));
  });
}

bool QtWindowPort::IsRowTicked(const std::string& list, int row) {
  return OnWindow([&] {
    ReportList* rows = List(list);
    return rows != nullptr && rows->IsTicked(row);
  });
}

void QtWindowPort::SetRowTicked(const std::string& list, int row, bool ticked) {
  OnWindow([&] {
    if (ReportList* rows = List(list)) rows->SetTicked(row, ticked);
  });
}

int QtWindowPort::AppendRow(const std::string& list, const std::string& caption) {
  return OnWindow([&] {
    ReportList* rows = List(list);
    return rows ? rows->AppendRow(FromLocal(caption)) : -1;
  });
}

void QtWindowPort::DeleteRow(const std::string& list, int row) {
  OnWindow([&] {
    if (ReportList* rows = List(list)) rows->DeleteRow(row);
  });
}

void QtWindowPort::DeleteAllRows(const std::string& list) {
  OnWindow([&] {
    if (ReportList* rows = List(list)) rows->DeleteAllRows();
  });
}

void QtWindowPort::DeleteMatchingRows(const std::string& list, const std::vector<std::pair<int, std::string>>& cells) {
  OnWindow([&] {
    ReportList* rows = List(list);
    if (rows == nullptr) return;
    // Walks upward so a deletion never shifts a row still to be checked: with rows 0 to 3 where 1
    // and 2 match, row 2 goes, then row 1.
    for (int row = rows->RowCount() - 1; row >= 0; --row) {
      bool matches = true;
      // A row matches only when every listed cell equals its text as local text; an empty `cells`
      // matches every row and empties the list.
      for (const auto& [column, text] : cells) matches = matches && ToLocal(rows->Cell(row, column)) == text;
      if (matches) rows->DeleteRow(row);
    }
  });
}

void QtWindowPort::AppendLog(const std::string& text) {
  // The sink runs on the calling thread before any hop, so writing the log file never occupies the
  // window thread and still happens after Close().
  const std::string trouble = log_sink_ ? log_sink_(text) : std::string();
  OnWindow([&] {
    auto* log = window_ ? window_->Control<QPlainTextEdit>(QString::fromUtf8("编辑框_jilu")) : nullptr;
    if (log == nullptr) return;
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    // Appends at the end of the document whatever the user's cursor, followed by the sink's
    // message when there is one.
    cursor.insertText(ToWidgetLines(FromLocal(trouble.empty() ? text : text + LogLine(trouble))));
    log->ensureCursorVisible();
  });
}

bool QtWindowPort::AddTrayIcon(const std::string& tip) {
  return OnWindow([&] { return window_ != nullptr && tray_->AddIcon(window_, ProgramIconIco(), tip); });
}

bool QtWindowPort::ShowBalloon(const std::string& title, const std::string& text, int kind) {
  return OnWindow([&] { return tray_->ShowBalloon(title, text, kind); });
}

void QtWindowPort::PlayAlertSound() {
  OnWindow([&] { sound_->Play(); });
}

void QtWindowPort::SetTitle(const std::string& title) {
  OnWindow([&] {
    if (window_) window_->setWindowTitle(FromLocal(title));
  });
}

void QtWindowPort::SetTimerInterval(const std::string& timer, int milliseconds) {
  OnWindow([&] {
    if (window_) window_->SetTimerInterval(FromLocal(timer), milliseconds);
  });
}

void QtWindowPort::ShowPicture(const std::string& control, const std::string& bytes) {
  OnWindow([&] {
    auto* box = window_ ? window_->Control<PictureBox>(FromLocal(control)) : nullptr;
    if (box != nullptr) box->ShowBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  });
}

int QtWindowPort::NoticeBox(int icon, const std::string& text) {
  // 0 when no handler is set, the same answer a worker gets after Close().
  return OnWindow([&] { return notice_ ? notice_(icon, FromLocal(text)) : 0; });
}

void QtWindowPort::PumpingWait(double seconds) {
  // Non-positive waits become 0 ms; 1.5 seconds becomes 1500 ms.
  const int ms = seconds > 0 ? static_cast<int>(seconds * 1000) : 0;
  // Off the port's thread a plain sleep suffices; on it, a local event loop keeps serving window
  // events and queued worker calls until the timer quits it.
  if (QThread::currentThread() != thread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace qunbot
