#include "ui/operator_lists.h"

#include <QAction>
#include <QEvent>
#include <QMessageBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "net/text_helpers.h"
#include "robot/connection_report.h"
#include "robot/log_line.h"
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

// "【G】X" for a member row.
std::string InGroup(const MemberRow& row) { return LocalOf("【") + row.groupName + LocalOf("】") + row.groupNick; }

// The invitation records of each (inviter, group) of `rows`, counted in one walk.
std::map<std::pair<std::string, std::string>, int> CountRecords(InvitationStore& store,
                                                                const std::vector<MemberRow>& rows) {
  std::map<std::pair<std::string, std::string>, int> counts;
  for (const MemberRow& row : rows) counts[{row.groupNick, row.groupName}] = 0;
  store.ForEachInvitation([&](const std::string& inviter, const std::string&, const std::string& group,
                              const std::string&) {
    auto it = counts.find({inviter, group});
    if (it != counts.end()) ++it->second;
    return true;
  });
  return counts;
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
    group_viewport_ = groups_->viewport();
    group_viewport_->installEventFilter(this);
  }
  confirm_ = [window](const QString& question) {
    return QMessageBox::question(window, QString::fromUtf8("友情提示"), question) == QMessageBox::Yes;
  };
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
  // The viewport is compared by its remembered address, never through the list: while the list
  // is being destroyed it still delivers events to its viewport and is no list any more.
  if (event->type() == QEvent::MouseButtonDblClick && watched != nullptr && watched == group_viewport_.data() &&
      groups_->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
    LoadSelectedGroup();
  }
  return QObject::eventFilter(watched, event);
}

void OperatorLists::Report(const std::string& text, int kind) {
  if (context_.window == nullptr) return;
  context_.window->AppendLog(LogLine(text + "\r\n"));
  if (kind != 0) context_.window->ShowBalloon(LocalOf("操作提示"), text, kind);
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
  if (group.empty()) {
    Report(LocalOf("查成员：成员列表没有群，请先双击一个群"));
    return;
  }
  FillMembers(group, true);
}

void OperatorLists::FillMembers(const std::string& group, bool filtered) {
  const std::string filter = (filtered && member_filter_ != nullptr) ? ToLocal(member_filter_->text()) : std::string();
  WebWxClient* client = context_.client;
  Enqueue([this, client, group, filtered, filter]() -> std::function<void()> {
    auto info = std::make_shared<GroupInfo>();
    if (client != nullptr) client->GetGroupMembers(group, *info);
    // Every row names its group: the one asked for when the reply leaves it out.
    if (info->UserName.empty()) info->UserName = group;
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
      if (filtered) {
        Report(LocalOf("查成员【") + info->NickName + LocalOf("】：") + std::to_string(number) +
               LocalOf("名成员的群昵称含“") + filter + LocalOf("”"));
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
  if (rows.empty()) {
    Report(LocalOf("踢掉群成员：没有勾选的群成员"));
    return;
  }
  WebWxClient* client = context_.client;
  Enqueue([this, client, rows]() -> std::function<void()> {
    std::map<std::string, std::vector<std::string>> stillThere;  // group → member user names, asked once
    for (const MemberRow& row : rows) {
      ServiceProblem problem;
      const bool removed = client != nullptr && client->RemoveGroupMember(row.groupId, row.userName, &problem) == 1;
      // Refused: is the member still in the group? A member who has gone leaves the list.
      bool gone = false;
      if (!removed && client != nullptr && problem.kind != ServiceProblem::Kind::kUnreachable) {
        auto members = stillThere.find(row.groupId);
        if (members == stillThere.end()) {
          GroupInfo info;
          client->GetGroupMembers(row.groupId, info);
          std::vector<std::string> names;
          for (const GroupMember& member : info.Members) names.push_back(member.UserName);
          members = stillThere.emplace(row.groupId, std::move(names)).first;
        }
        gone = !members->second.empty() &&
               std::find(members->second.begin(), members->second.end(), row.userName) == members->second.end();
      }
      const std::string why = removed ? "" : gone ? LocalOf("该成员已不在群中") : ProblemText(problem);
      // Report each removal as it happens.
      QMetaObject::invokeMethod(this, [this, row, removed, gone, why] {
        std::string text = LocalOf("【") + row.groupName + LocalOf("】删除群成员") + row.groupNick +
                           LocalOf(removed ? "成功" : "失败");
        context_.window->ShowBalloon(LocalOf("踢人提示"), text, removed ? 1 : 2);
        if (!why.empty()) text += LocalOf("（") + why + LocalOf("）");
        context_.window->AppendLog(LogLine(text + "\r\n"));
        if (removed || gone) members_->DeleteRow(members_->RowOfId(row.id));
      }, Qt::QueuedConnection);
    }
    return {};
  });
}

void OperatorLists::AddAdmins() {
  // The group the member list shows: the one its rows name.
  QString shownName, shownId;
  for (int row = 0; row < members_->RowCount() && shownId.isEmpty(); ++row) {
    shownId = members_->Cell(row, kGroupId);
    shownName = members_->Cell(row, kGroupName);
  }
  bool any = false;
  for (int row = 0; row < members_->RowCount(); ++row) {
    if (!members_->IsTicked(row)) continue;
    any = true;
    QString groupName = members_->Cell(row, kGroupName);
    QString groupId = members_->Cell(row, kGroupId);
    if (groupId.isEmpty()) {
      groupId = shownId;
      groupName = shownName;
    }
    const std::string who = ToLocal(members_->Cell(row, kGroupNick));
    if (groupId.isEmpty()) {
      Report(LocalOf("增加管理员：") + who + LocalOf("没有所在的群，未增加；请先双击一个群再选成员"), 2);
      continue;
    }
    const int admin = admins_->AppendRow(QString::number(admins_->RowCount() + 1));
    admins_->SetCell(admin, 1, groupName);
    admins_->SetCell(admin, 2, groupId);
    admins_->SetCell(admin, 3, members_->Cell(row, kGroupNick));
    admins_->SetCell(admin, 4, members_->Cell(row, kUserName));
    Report(LocalOf("增加管理员【") + ToLocal(groupName) + LocalOf("】") + who);
  }
  if (!any) Report(LocalOf("增加管理员：没有勾选的群成员"));
}

void OperatorLists::DeleteAdmins() {
  bool any = false;
  for (int row = admins_->RowCount() - 1; row >= 0; --row) {
    if (!admins_->IsTicked(row)) continue;
    any = true;
    Report(LocalOf("删除管理员【") + ToLocal(admins_->Cell(row, 1)) + LocalOf("】") + ToLocal(admins_->Cell(row, 3)));
    admins_->DeleteRow(row);
  }
  if (!any) Report(LocalOf("删除管理员：没有勾选的管理员"));
}

void OperatorLists::ClearInvitations() {
  const std::vector<MemberRow> rows = TickedMembers(*members_);
  if (rows.empty()) {
    Report(LocalOf("清空邀请统计：没有勾选的群成员"));
    return;
  }
  InvitationStore* store = context_.store;
  if (store == nullptr) return;
  // First count, then ask, then delete and count what is left.
  Enqueue([this, store, rows]() -> std::function<void()> {
    const auto counts = std::make_shared<std::map<std::pair<std::string, std::string>, int>>(CountRecords(*store, rows));
    return [this, store, counts] {
      int total = 0;
      std::string list;
      for (const auto& [key, count] : *counts) {
        total += count;
        list += LocalOf("\r\n群【") + key.second + LocalOf("】") + key.first + " " + std::to_string(count) + LocalOf("条");
      }
      if (total == 0) {
        Report(LocalOf("清空邀请统计：勾选的成员在这些群里没有邀请记录"));
        return;
      }
      const std::string question = LocalOf("清空邀请统计将删除以下邀请记录，共") + std::to_string(total) +
                                   LocalOf("条：") + list + LocalOf("\r\n\r\n确定删除吗？");
      if (!confirm_ || !confirm_(ToWidgetLines(FromLocal(question)))) {
        Report(LocalOf("清空邀请统计：已取消，没有删除记录"));
        return;
      }
      Enqueue([this, store, counts]() -> std::function<void()> {
        std::vector<MemberRow> keys;
        for (const auto& [key, count] : *counts) {
          if (count > 0) {
            store->DeleteInvitationsOf(key.first, key.second);
            keys.push_back({0, "", "", key.second, key.first});
          }
        }
        const auto left = std::make_shared<std::map<std::pair<std::string, std::string>, int>>(CountRecords(*store, keys));
        return [this, counts, left] {
          for (const auto& [key, remaining] : *left) {
            const int before = counts->at(key);
            std::string text = LocalOf("清空邀请统计：删除群【") + key.second + LocalOf("】") + key.first +
                               LocalOf("的邀请记录") + std::to_string(before - remaining) + LocalOf("条");
            if (remaining > 0) text += LocalOf("，另有") + std::to_string(remaining) + LocalOf("条未能删除");
            Report(text, remaining > 0 ? 2 : 0);
          }
        };
      });
    };
  });
}

void OperatorLists::ShowDetails() {
  if (details_ == nullptr) return;
  details_->clear();
  const std::string filter = member_filter_ != nullptr ? ToLocal(member_filter_->text()) : std::string();
  InvitationStore* store = context_.store;
  Enqueue([this, store, filter]() -> std::function<void()> {
    auto text = std::make_shared<std::string>();
    auto listed = std::make_shared<int>(0);
    if (store != nullptr) {
      store->ForEachInvitation([&](const std::string& inviter, const std::string& invitee,
                                   const std::string& group, const std::string& date) {
        if (ContainsFilter(inviter, filter) || ContainsFilter(invitee, filter) || ContainsFilter(group, filter)) {
          *text += inviter + LocalOf("在") + date + LocalOf("邀请") + invitee + LocalOf("加入了") + group + "\r\n";
          ++*listed;
        }
        return true;
      });
    }
    return [this, text, listed, filter] {
      QTextCursor cursor(details_->document());
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(ToWidgetLines(FromLocal(*text)));
      Report(LocalOf("查明细：") + std::to_string(*listed) + LocalOf("条邀请记录含“") + filter + LocalOf("”"));
    };
  });
}

}  // namespace qunbot
