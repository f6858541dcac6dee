#include "ui/operator_lists.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <vector>

#include "net/text_helpers.h"
#include "robot/robot_context.h"
#include "robot/window_port.h"
#include "robot/worker.h"
#include "storage/invitation_store.h"
#include "ui/name_filter.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Member list columns.
enum MemberColumn { kNumber = 0, kNickName = 1, kGroupNick = 2, kUserName = 3, kGroupName = 5, kGroupId = 6 };
// Group list column of the group's user name.
constexpr int kGroupUserName = 2;

struct MemberRow {
  quint64 id;
  std::string groupId, userName, groupName, groupNick;
};

std::vector<MemberRow> TickedMembers(const ReportList& list) {
  std::vector<MemberRow> rows;
  for (int row = 0; row < list.RowCount(); ++row) {
    if (!list.IsTicked(row)) continue;
    rows.push_back({list.RowId(row), ToLocal(list.Cell(row, kGroupId)), ToLocal(list.Cell(row, kUserName)),
                    ToLocal(list.Cell(row, kGroupName)), ToLocal(list.Cell(row, kGroupNick))});
  }
  return rows;
}

std::string NameInGroup(const GroupMember& member) {
  return member.DisplayName.empty() ? member.NickName : member.DisplayName;
}

}  // namespace

OperatorLists::OperatorLists(RobotContext& context, QWidget* window)
    : QObject(window), context_(context), self_(std::make_shared<QPointer<OperatorLists>>(this)) {
  groups_ = window->findChild<ReportList*>(U("超级列表框_微信群"));
  members_ = window->findChild<ReportList*>(U("超级列表框_群成员"));
  admins_ = window->findChild<ReportList*>(U("超级列表框_管理员"));
  menu_ = window->findChild<QMenu*>(U("菜单"));
  member_filter_ = window->findChild<QLineEdit*>(U("编辑框_群成员"));
  search_text_ = window->findChild<QLineEdit*>(U("编辑框_搜索成员昵称"));
  details_ = window->findChild<QPlainTextEdit*>(U("编辑框_公告"));

  // A double-click anywhere in the group list loads the selected group, or empties the member
  // list when no row is selected: on a row through the view's signal, below the rows here.
  if (groups_ != nullptr) {
    connect(groups_, &QTreeWidget::itemDoubleClicked, this, [this] { LoadSelectedGroup(); });
    groups_->viewport()->installEventFilter(this);
  }
  if (members_ != nullptr) {
    members_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(members_, &QWidget::customContextMenuRequested, this, &OperatorLists::PopUpMenu);
  }
  if (menu_ != nullptr) {
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) { RunMenuCommand(action->text()); });
  }
  if (auto* button = window->findChild<QPushButton*>(U("按钮1"))) {
    connect(button, &QPushButton::clicked, this, &OperatorLists::SearchMembers);
  }
}

OperatorLists::~OperatorLists() = default;

bool OperatorLists::eventFilter(QObject* watched, QEvent* event) {
  if (groups_ != nullptr && watched == groups_->viewport() && event->type() == QEvent::MouseButtonDblClick &&
      groups_->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
    LoadSelectedGroup();
  }
  return QObject::eventFilter(watched, event);
}

void OperatorLists::Enqueue(Job job) {
  jobs_.push_back(std::move(job));
  if (!running_) StartNext();
}

void OperatorLists::StartNext() {
  if (jobs_.empty()) {
    running_ = false;
    emit idle();
    return;
  }
  running_ = true;
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  std::shared_ptr<QPointer<OperatorLists>> self = self_;
  StartWorker([self, job = std::move(job)] {
    std::function<void()> finish = job();
    // Back on the window thread: apply the result, then the next job.
    OperatorLists* target = self->data();
    if (target == nullptr) return;
    QMetaObject::invokeMethod(target, [self, finish] {
      if (OperatorLists* lists = self->data()) {
        if (finish) finish();
        lists->StartNext();
      }
    }, Qt::QueuedConnection);
  });
}

void OperatorLists::PopUpMenu(const QPoint& position) {
  if (menu_ != nullptr && members_ != nullptr) menu_->popup(members_->viewport()->mapToGlobal(position));
}

void OperatorLists::AfterPendingJobs(std::function<void()> step) {
  if (!Busy()) {
    step();
    return;
  }
  Enqueue([step = std::move(step)]() -> std::function<void()> { return step; });
}

void OperatorLists::RunMenuCommand(const QString& command) {
  if (members_ == nullptr || admins_ == nullptr) return;
  // A command chosen while a fill or another command is still under way acts on the lists as
  // that work leaves them, as it would had the window waited for it.
  AfterPendingJobs([this, command] {
    if (command == U("清空邀请统计")) ClearInvitations();
    else if (command == U("增加管理员")) AddAdmins();
    else if (command == U("删除管理员")) DeleteAdmins();
    else if (command == U("踢掉群成员")) RemoveMembers();
    else if (command == U("查明细")) ShowDetails();
    else if (command == U("查成员")) ReloadMembers();
  });
}

void OperatorLists::LoadSelectedGroup() {
  if (members_ == nullptr || groups_ == nullptr) return;
  members_->DeleteAllRows();
  const int row = groups_->SelectedRow();
  if (row < 0) return;
  const std::string group = ToLocal(groups_->Cell(row, kGroupUserName));
  if (group.empty()) return;
  FillMembers(group, false);
}

void OperatorLists::ReloadMembers() {
  const std::string group = members_->RowCount() > 0 ? ToLocal(members_->Cell(0, kGroupId)) : std::string();
  members_->DeleteAllRows();
  if (!group.empty()) FillMembers(group, true);
}

void OperatorLists::FillMembers(const std::string& group, bool filtered) {
  const std::string filter = (filtered && member_filter_ != nullptr) ? ToLocal(member_filter_->text()) : std::string();
  WebWxClient* client = context_.client;
  Enqueue([this, client, group, filtered, filter]() -> std::function<void()> {
    auto info = std::make_shared<GroupInfo>();
    if (client != nullptr) client->GetGroupMembers(group, *info);
    return [this, info, filtered, filter] {
      // Emptied again here: a fill asked for while another was under way must not add to it.
      members_->DeleteAllRows();
      int number = 0;
      for (const GroupMember& member : info->Members) {
        const std::string name = NameInGroup(member);
        if (filtered && !ContainsFilter(name, filter)) continue;
        const QString text = QString::number(++number);
        const int row = members_->AppendRow(text);
        members_->SetCell(row, kNickName, FromLocal(member.NickName));
        members_->SetCell(row, kGroupNick, FromLocal(name));
        members_->SetCell(row, kUserName, FromLocal(member.UserName));
        members_->SetCell(row, kGroupName, FromLocal(info->NickName));
        members_->SetCell(row, kGroupId, FromLocal(info->UserName));
      }
    };
  });
}

void OperatorLists::SearchMembers() {
  if (members_ == nullptr) return;
  AfterPendingJobs([this] { NarrowMembers(); });
}

void OperatorLists::NarrowMembers() {
  const std::string text = search_text_ != nullptr ? ToLocal(search_text_->text()) : std::string();
  for (int row = members_->RowCount() - 1; row >= 0; --row) {
    if (!ContainsFilter(ToLocal(members_->Cell(row, kGroupNick)), text)) members_->DeleteRow(row);
  }
}

void OperatorLists::RemoveMembers() {
  const std::vector<MemberRow> rows = TickedMembers(*members_);
  if (rows.empty()) return;
  WebWxClient* client = context_.client;
  std::shared_ptr<QPointer<OperatorLists>> self = self_;
  Enqueue([this, client, rows, self]() -> std::function<void()> {
    for (const MemberRow& row : rows) {
      const bool removed = client != nullptr && client->RemoveGroupMember(row.groupId, row.userName) == 1;
      // Report each removal as it happens.
      QMetaObject::invokeMethod(this, [this, row, removed] {
        const std::string text = LocalOf("【") + row.groupName + LocalOf("】删除群成员") + row.groupNick +
                                 LocalOf(removed ? "成功" : "失败");
        context_.window->AppendLog(NowText() + text + "\r\n");
        context_.window->ShowBalloon(LocalOf("踢人提示"), text, removed ? 1 : 2);
        if (removed) members_->DeleteRow(members_->RowOfId(row.id));
      }, Qt::QueuedConnection);
    }
    return {};
  });
}

void OperatorLists::AddAdmins() {
  for (int row = 0; row < members_->RowCount(); ++row) {
    if (!members_->IsTicked(row)) continue;
    const int admin = admins_->AppendRow(QString::number(admins_->RowCount() + 1));
    admins_->SetCell(admin, 1, members_->Cell(row, kGroupName));
    admins_->SetCell(admin, 2, members_->Cell(row, kGroupId));
    admins_->SetCell(admin, 3, members_->Cell(row, kGroupNick));
    admins_->SetCell(admin, 4, members_->Cell(row, kUserName));
  }
}

void OperatorLists::DeleteAdmins() {
  for (int row = admins_->RowCount() - 1; row >= 0; --row) {
    if (admins_->IsTicked(row)) admins_->DeleteRow(row);
  }
}

void OperatorLists::ClearInvitations() {
  const std::vector<MemberRow> rows = TickedMembers(*members_);
  if (rows.empty()) return;
  InvitationStore* store = context_.store;
  Enqueue([store, rows]() -> std::function<void()> {
    if (store != nullptr) {
      for (const MemberRow& row : rows) store->DeleteInvitationsOf(row.groupNick, row.groupName);
    }
    return {};
  });
}

void OperatorLists::ShowDetails() {
  if (details_ == nullptr) return;
  details_->clear();
  const std::string filter = member_filter_ != nullptr ? ToLocal(member_filter_->text()) : std::string();
  InvitationStore* store = context_.store;
  Enqueue([this, store, filter]() -> std::function<void()> {
    auto text = std::make_shared<std::string>();
    if (store != nullptr) {
      store->ForEachInvitation([&](const std::string& inviter, const std::string& invitee,
                                   const std::string& group, const std::string& date) {
        if (ContainsFilter(inviter, filter) || ContainsFilter(invitee, filter) || ContainsFilter(group, filter)) {
          *text += inviter + LocalOf("在") + date + LocalOf("邀请") + invitee + LocalOf("加入了") + group + "\r\n";
        }
        return true;
      });
    }
    return [this, text] {
      QTextCursor cursor(details_->document());
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(ToWidgetLines(FromLocal(*text)));
    };
  });
}

}  // namespace qunbot
