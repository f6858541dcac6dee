/*
 * Shows the replies stored in the robot's store next to the questions that found no answer, and
 * lets the operator edit the replies. Refresh rebuilds both tables and keeps `ids_` in step with
 * the reply table's rows, so a row number is enough to find a reply's id. Add, ChangeChosen and
 * DeleteChosen check the form, call the store, and finish through Done. Done puts the reason in
 * the note line, or refreshes on success. Choosing a reply row copies it into the form, and the
 * take button copies an unanswered question's own text into the form with an empty answer.
 */
#include "ui/daily_answers_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "robot/moderation/keyword_patterns.h"
#include "robot/robot.h"
#include "robot/rules/smart_reply.h"
#include "storage/invitation_store.h"
#include "ui/qt_text.h"

namespace qunbot {
namespace {

// Builds a read-only table that selects one whole row at a time, so `currentRow()` names exactly
// the row a later change or delete acts on.
QTableWidget* Table(QWidget* parent, const char* name, const QStringList& headers) {
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  table->setObjectName(QString::fromUtf8(name));
  table->setHorizontalHeaderLabels(headers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

// The object name is set so the button can be found by name with `findChild`.
QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromUtf8(name));
  return button;
}

// "" when the question can be stored, else why not (local text).
std::string CheckQuestion(const std::string& question) {
  // An empty question is refused before any pattern check.
  if (question.empty()) return LocalOf("问题不能是空的");
  // Only a one-line pattern question is parsed. A plain question, or one holding CR or LF, passes
  // unchecked.
  if (!IsPatternQuestion(question) || question.find_first_of("\r\n") != std::string::npos) return "";
  const KeywordPatterns pattern(question);
  // Only the first problem's reason is shown, even when the pattern has several.
  return pattern.Problems().empty() ? "" : pattern.Problems()[0].reason;
}

}  // namespace

DailyAnswersTab::DailyAnswersTab(Robot& robot, QWidget* parent)
    : QWidget(parent),
      robot_(robot),
      rows_(Table(this, "列表_智能回复", {QString::fromUtf8("问题"), QString::fromUtf8("答案")})),
      question_(new QLineEdit(this)),
      answer_(new QPlainTextEdit(this)),
      unanswered_(Table(this, "列表_未回答",
                        {QString::fromUtf8("时间"), QString::fromUtf8("微信群"), QString::fromUtf8("问题")})),
      note_(new QLabel(this)) {
  question_->setObjectName(QString::fromUtf8("编辑框_问题"));
  question_->setPlaceholderText(QString::fromUtf8("问题（*价格* 含“价格”即回答；re: 开头为正则表达式）"));
  answer_->setObjectName(QString::fromUtf8("编辑框_答案"));
  answer_->setMaximumHeight(60);
  note_->setObjectName(QString::fromUtf8("标签_智能回复提示"));
  note_->setWordWrap(true);
  auto* add = Button(this, "按钮_添加回复", "添加");
  auto* change = Button(this, "按钮_修改回复", "修改选中的");
  auto* remove = Button(this, "按钮_删除回复", "删除选中的");
  auto* take = Button(this, "按钮_回答提问", "回答选中的提问");
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {add, change, remove}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rows_, 2);
  layout->addWidget(question_);
  layout->addWidget(answer_);
  layout->addLayout(buttons);
  layout->addWidget(note_);
  layout->addWidget(new QLabel(QString::fromUtf8("没有答案的提问（最新的在前）："), this));
  layout->addWidget(unanswered_, 1);
  layout->addWidget(take);
  connect(add, &QPushButton::clicked, this, [this] { Add(); });
  connect(change, &QPushButton::clicked, this, [this] { ChangeChosen(); });
  connect(remove, &QPushButton::clicked, this, [this] { DeleteChosen(); });
  connect(rows_, &QTableWidget::itemSelectionChanged, this, [this] { Choose(); });
  // Selection is cleared before the form is filled. If clearing fires the selection handler,
  // Choose writes the chosen reply into the form first, and the lines below then overwrite it with
  // the taken question.
  connect(take, &QPushButton::clicked, this, [this] {
    const int row = unanswered_->currentRow();
    if (row < 0) return;
    rows_->clearSelection();
    // Takes the question's stored raw text from UserRole, not the cell's display text, which went
    // through DisplayString.
    question_->setText(unanswered_->item(row, 2)->data(Qt::UserRole).toString());
    answer_->clear();
    answer_->setFocus();
  });
}

void DailyAnswersTab::Refresh() {
  std::vector<ReplyRow> rows;
  std::string why;
  // On a failed read the note shows why, and the reply table is still rebuilt from whatever `rows`
  // holds.
  if (!robot_.Context().store->ListReplies(&rows, &why)) note_->setText(FromLocal(why));
  rows_->setRowCount(0);
  // Cleared and refilled in the same loop as the table, so `ids_[r]` is always the id of table row
  // r.
  ids_.clear();
  for (const ReplyRow& row : rows) {
    const int at = rows_->rowCount();
    rows_->insertRow(at);
    rows_->setItem(at, 0, new QTableWidgetItem(FromLocal(row.question)));
    // Answers are shown through ToWidgetLines. Choose reads this cell text back and
    // Add/ChangeChosen undo it with FromWidgetLines, so an unchanged answer is stored as it was.
    rows_->setItem(at, 1, new QTableWidgetItem(ToWidgetLines(FromLocal(row.answer))));
    ids_.push_back(row.id);
  }
  unanswered_->setRowCount(0);
  for (const UnansweredQuestion& q : robot_.Context().unanswered.List()) {
    const int at = unanswered_->rowCount();
    unanswered_->insertRow(at);
    unanswered_->setItem(at, 0, new QTableWidgetItem(DisplayString(q.time)));
    unanswered_->setItem(at, 1, new QTableWidgetItem(DisplayString(q.group)));
    auto* question = new QTableWidgetItem(DisplayString(q.question));
    // Keeps the raw question beside its display form for the take button.
    question->setData(Qt::UserRole, FromLocal(q.question));
    unanswered_->setItem(at, 2, question);
  }
}

void DailyAnswersTab::Choose() {
  const int row = rows_->currentRow();
  // Returns when no row is current or the row's first cell has not been set.
  if (row < 0 || rows_->item(row, 0) == nullptr) return;
  question_->setText(rows_->item(row, 0)->text());
  answer_->setPlainText(rows_->item(row, 1)->text());
}

// An empty `why` means success: the note is cleared and both tables are reread. Otherwise the note
// shows `why` and nothing is reread.
bool DailyAnswersTab::Done(const std::string& why) {
  note_->setText(FromLocal(why));
  if (!why.empty()) return false;
  Refresh();
  return true;
}

bool DailyAnswersTab::Add() {
  const std::string question = ToLocal(question_->text());
  // A refused question never reaches the store.
  if (std::string why = CheckQuestion(question); !why.empty()) return Done(why);
  const std::string answer = ToLocal(FromWidgetLines(answer_->toPlainText()));
  // AddReply returns an empty reason on success. Done has already refreshed at that point, so
  // after Forget drops the question from the unanswered list, a second Refresh is needed to remove
  // it from the lower table.
  if (!Done(robot_.Context().store->AddReply(question, answer))) return false;
  robot_.Context().unanswered.Forget(question);
  Refresh();
  return true;
}

bool DailyAnswersTab::ChangeChosen() {
  const int row = rows_->currentRow();
  // Checked against `ids_` rather than the row count, so a row without an id is treated as not
  // chosen.
  if (row < 0 || row >= static_cast<int>(ids_.size())) return Done(LocalOf("先选中要修改的一行"));
  const std::string question = ToLocal(question_->text());
  if (std::string why = CheckQuestion(question); !why.empty()) return Done(why);
  const std::string answer = ToLocal(FromWidgetLines(answer_->toPlainText()));
  // The reply is addressed by its id, not its question, so editing the question text changes the
  // same row instead of adding a new one.
  return Done(robot_.Context().store->ChangeReply(ids_[row], question, answer));
}

bool DailyAnswersTab::DeleteChosen() {
  const int row = rows_->currentRow();
  if (row < 0 || row >= static_cast<int>(ids_.size())) return Done(LocalOf("先选中要删除的一行"));
  return Done(robot_.Context().store->DeleteReply(ids_[row]));
}

}  // namespace qunbot
