/*
 * Robot joins the chat service, the invitation store, the model and a set of single-job workers:
 * login, message loop, broadcast, backup, refresh, sync check, database and the operator queue.
 * The constructor fills in a store and a service of its own when none is given, then wires the log
 * sink, the store's fault listener, the settings writer and a model listener that keeps the served
 * lists and the files in step. Start loads the files and may begin a login; OnTimer drives the
 * periodic work; operator commands and answers become jobs on the operator queue. Close writes the
 * last copies once; RequestStop and the destructor stop the workers.
 */
#include "robot/robot.h"

#include <malloc.h>

#include <algorithm>
#include <random>

#include "net/display_text.h"
#include "net/text_helpers.h"
#include "net/local_clock.h"
#include "robot/daily/daily_backup.h"
#include "robot/daily/daily_work_keeper.h"
#include "robot/daily/scheduled_send.h"
#include "robot/rules/friend_request.h"
#include "robot/session/contacts_worker.h"
#include "robot/stats/invitation_counts.h"
#include "robot/files/log_line.h"
#include "robot/files/moderation_file.h"
#include "robot/session/login_worker.h"
#include "robot/session/pacing.h"
#include "robot/files/durable_file.h"
#include "robot/files/running_log.h"
#include "robot/files/settings_file.h"
#include "robot/files/settings_writer.h"
#include "robot/rules/invitations.h"
#include "robot/session/webwx_chat_service.h"
#include "schedule/date_time_format.h"
#include "schedule/minute_tick.h"
#include "schedule/session_refresh.h"
#include "schedule/timed_broadcast.h"
#include "storage/invitation_store.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

namespace fs = std::filesystem;

// The local-code-page name is turned into UTF-8 and wrapped as a u8string, so the path gets the
// intended characters whatever the narrow encoding is; Close uses this for names like the stamp
// followed by 数据库.mdb.
fs::path LocalPath(const fs::path& dir, const std::string& localName) {
  const std::string utf8 = LocalToUtf8(localName);
  return dir / fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// What the operator serves as the lists show it: the names of the ticked groups and of the admins.
ServedLists ShownServedLists(const RobotState& state) {
  // Only ticked groups with a name count, and only admins with both a group name and a nick; each
  // name goes through ShownName before it is compared with the kept lists.
  ServedLists shown;
  for (const GroupRow& row : state.groups) {
    if (row.ticked && !row.name.empty()) shown.groups.push_back(ShownName(row.name));
  }
  for (const AdminRow& row : state.admins) {
    if (!row.groupName.empty() && !row.nick.empty())
      shown.admins.push_back({ShownName(row.groupName), ShownName(row.nick)});
  }
  return shown;
}

}  // namespace

// The loop calls RestartLogin when it needs a new login, and the operator queue calls its idle
// callback on its worker after its last job.
Robot::Robot(RobotParts parts)
    : service_(parts.service),
      loop_(context_, tracker_, [this] { RestartLogin(); }),
      operator_(tracker_, [this] {
        // OperatorBusy also counts open questions, so no idle is announced while a 清空邀请统计 question
        // still waits for its answer.
        if (!OperatorBusy()) context_.model.Announce({ChangeKind::kOperatorIdle});
      }) {
  context_.client = parts.client;
  context_.store = parts.store;
  // With no store passed in, the Robot owns one in ownStore_, and its notices and log lines go to
  // the model.
  if (context_.store == nullptr) {
    StoreReporter reporter;
    // The first-start notice is shown and the creation goes on: nobody waits for the operator.
    reporter.notice = [this](const std::string& text) { context_.model.Notice(text); };
    reporter.log = [this](const std::string& line) { context_.model.AppendLog(RestampedLogLine(line)); };
    ownStore_ = std::make_unique<InvitationStore>(std::move(reporter));
    context_.store = ownStore_.get();
  }
  context_.clock = parts.clock;
  context_.runDir = parts.runDir;
  // A service is made only when there is a client; otherwise service_ stays null, and the refresh,
  // broadcast, friend-request and loop paths return early.
  if (service_ == nullptr && parts.client != nullptr) {
    ownService_ = std::make_unique<WebWxChatService>(*parts.client);
    service_ = ownService_.get();
  }
  runningLog_ = std::make_unique<RunningLog>(parts.runDir);
  ticker_ = std::make_unique<MinuteTicker>();
  daily_ = std::make_unique<DailyWorkKeeper>(parts.runDir);
  refresher_ = std::make_unique<SessionRefresher>();
  // Every line the model logs is also appended to the running log file.
  context_.model.SetLogSink([log = runningLog_.get()](const std::string& line) { return log->Append(line); });
  // The listener is cleared in the destructor, because a store passed in from outside may outlive
  // this Robot.
  context_.store->SetFaultListener(
      [this](const std::string& fault) { ReportDatabaseFault(fault); });
  // 配置.ini follows every change of the settings and of the served groups and admins, the blacklist
  // and the warnings go to 黑名单与警告.ini as they change, so a crash loses none of them.
  settingsWriter_ =
      std::make_unique<SettingsWriter>(context_.runDir, *context_.clock, context_.model, [this] {
        return SettingsContent{context_.model.CurrentSettings(), context_.served.Kept()};
      });
  // Group and admin changes recompute the kept served lists, setting changes schedule a settings
  // write, and blacklist changes rewrite 黑名单与警告.ini at once.
  listener_ = context_.model.Subscribe([this](const Change& change) {
    switch (change.kind) {
      case ChangeKind::kGroups:
      case ChangeKind::kAdmins:
        return KeepServedLists();
      case ChangeKind::kSetting:
      case ChangeKind::kGroupSetting:
        return settingsWriter_->Changed();
      case ChangeKind::kBlacklist:
        SaveModerationLists();
        return;
      default:
        return;
    }
  });
}

// Every worker is told to stop before the listeners are cut and the login and loop are waited for,
// so no job starts new work during teardown.
Robot::~Robot() {
  RequestStop();
  context_.model.Unsubscribe(listener_);
  context_.store->SetFaultListener({});
  settingsWriter_->Stop();
  operator_.RequestStop();
  login_.Join();
  loop_.Stop();
}

ChatService& Robot::Service() { return *service_; }

void Robot::Start(const std::vector<std::string>& serveGroups, bool startLogin) {
  // Leftover temporary files are cleared in the run folder and its two subfolders before any file
  // there is opened.
  for (const char8_t* folder : {u8"", u8"数据库备份", u8"监控记录"})
    RemoveLeftoverTemps(context_.runDir / fs::path(folder));
  // A store that was already open reports no new fault through the listener, so a fault it already
  // holds is reported here.
  if (!context_.store->IsOpen()) {
    context_.store->OpenInvitationStore(context_.runDir);  // a fault is said through the listener
  } else if (const std::string fault = context_.store->Fault(); !fault.empty()) {
    ReportDatabaseFault(fault);
  }
  std::vector<std::string> notes;
  // The current settings serve as defaults for anything the file lacks; notes collects messages
  // that are logged together below.
  SettingsContent loaded =
      LoadSettingsFile(context_.runDir, context_.model.CurrentSettings(), &notes);
  context_.model.ReplaceSettings(loaded.settings);
  ServedLists& kept = loaded.lists;
  // Groups asked for at start are added only if not already kept: kept {A, B} with serveGroups {B,
  // C} gives {A, B, C}.
  for (const std::string& name : serveGroups) {
    if (std::find(kept.groups.begin(), kept.groups.end(), name) == kept.groups.end()) kept.groups.push_back(name);
  }
  context_.served.SetKept(kept);
  context_.served.DetachAll();  // attached after the first login's group list
  const ModerationLists lists = LoadModerationFile(context_.runDir);
  context_.warnings.Replace(lists.warnings);
  context_.model.ReplaceBlacklist(lists.blacklist);
  // From here on each change to the warnings rewrites 黑名单与警告.ini.
  context_.warnings.SetOnChange([this] { SaveModerationLists(); });
  std::vector<RemovedRow> removals;
  // The newest kShownRemovals removals from the store fill the removal list, each with id 0 and
  // its flag false.
  for (const RemovalRow& row : context_.store->NewestRemovals(kShownRemovals)) {
    removals.push_back({0, row.time, row.group, row.member, row.rule, row.message, false});
  }
  context_.model.ReplaceRemovals(std::move(removals));
  for (const std::string& note :
       context_.keptJoins.Open(JoinBacklog::JournalPath(context_.runDir))) {
    notes.push_back(note);
  }
  for (const std::string& note : daily_->Load(context_.clock->Now())) notes.push_back(note);
  for (const std::string& note : notes) context_.model.Log(note + "\r\n");
  // The file is written once now, in the form earlier versions read, and then at each change.
  settingsWriter_->Changed();
  settingsWriter_->Start();
  // Without a client, or when startLogin is false, no login starts here.
  if (context_.client != nullptr && startLogin) RestartLogin();
}

// The loop is stopped first and restarted only after the code, the polling and the contact fill
// have all succeeded; an early return leaves it stopped until the next RestartLogin.
void Robot::Login(std::stop_token stop) {
  StopLoop();
  if (!ShowFreshCode(context_, stop) || !PollUntilLoggedIn(context_, stop)) return;
  context_.rosters.Clear();  // the members' user names are new
  if (!FillContacts(context_, stop, Service())) return;
  // The login's burst (the contact list and every group's members, parsed and converted) is over:
  // the heap it freed goes back to the system instead of staying with the process for the day.
  ::malloc_trim(0);
  StartLoop();
}

void Robot::RestartLogin() {
  if (context_.client == nullptr) return;
  // Login runs on the login_ worker.
  login_.Replace([this](std::stop_token stop) { Login(stop); });
}

void Robot::OnTimer(RobotTimer timer) {
  switch (timer) {
    case RobotTimer::kSyncCheck: {
      if (context_.client != nullptr) {
        syncCheck_.StartIfIdle([this](std::stop_token) { context_.client->SyncCheck(); });
      }
      // Each thread seeds its generator once; each sync check sets a new random interval between
      // 10000 and 50000 for the next one.
      thread_local std::mt19937 random(std::random_device{}());
      context_.model.SetTimerInterval(RobotTimer::kSyncCheck, std::uniform_int_distribution<int>(10000, 50000)(random));
      return;
    }
    case RobotTimer::kMinute: {
      // When the ticker reports that a broadcast is due, it starts on the broadcast worker.
      if (ticker_->Tick(context_.model)) StartTimedBroadcast();
      DailyWorkTick();
      settingsWriter_->RetryIfBehind();
      // Waiting kept joins or a store fault make the database job first recheck the store and
      // write the kept joins; the job starts only when there is mending or pending statistics.
      const bool mend = context_.keptJoins.Size() > 0 || !context_.store->Fault().empty();
      if (mend || context_.statistics.Pending()) {
        database_.StartIfIdle([this, mend](std::stop_token) {
          if (mend) {
            context_.store->Recheck();
            WriteKeptJoins(context_);
          }
          FlushStatistics(true);
        });
      }
      return;
    }
    case RobotTimer::kRefresh:
      if (service_ == nullptr) return;
      // The refresh gets the minute of the current time from RefreshMinuteOf.
      refresh_.StartIfIdle([this](std::stop_token) {
        refresher_->Refresh(context_, Service(), RefreshMinuteOf(context_.clock->Now()));
      });
      return;
  }
}

int Robot::RunMinutes() const { return ticker_->RunMinutes(); }

bool Robot::StartTimedBroadcast() {
  if (service_ == nullptr) return false;
  // The message loop is paused for the broadcast and the due schedules, and resumed only if it had
  // been running and no stop was requested.
  return broadcast_.StartIfIdle([this](std::stop_token stop) {
    const bool loopWasRunning = StopLoop();
    SendTimedBroadcast(context_, Service());
    SendDueSchedules(stop);
    if (loopWasRunning && !stop.stop_requested()) StartLoop();
  });
}

// --- The daily work ---

void Robot::DailyWorkTick() {
  const std::time_t now = context_.clock->Now();
  DailyWorkKeeper::Turn turn = daily_->OnMinute(now);
  for (const std::string& line : turn.missed) context_.model.Log(line + "\r\n");
  // A non-empty group list with a service counts as logged in; schedules due while not logged in
  // are logged as missed and are never queued.
  if (!turn.due.empty()) {
    const RobotState state = context_.model.Snapshot();
    const bool loggedIn = service_ != nullptr && !state.groups.empty();
    {
      std::lock_guard<std::mutex> lock(dueMutex_);
      for (ClockSchedule& schedule : turn.due) {
        if (loggedIn) {
          dueSchedules_.push_back(std::move(schedule));
        } else {
          context_.model.Log(ScheduleLabel(schedule) + " 到时未登录，已错过，不补发\r\n");
        }
      }
    }
  }
  // The queue is checked again whether or not new schedules came, so schedules left by a busy or
  // stopped broadcast are sent on a later minute.
  bool queued;
  {
    std::lock_guard<std::mutex> lock(dueMutex_);
    queued = !dueSchedules_.empty();
  }
  // A broadcast under way sends them at its end; else they go now on the same worker.
  if (queued && service_ != nullptr) {
    broadcast_.StartIfIdle([this](std::stop_token stop) {
      const bool loopWasRunning = StopLoop();
      SendDueSchedules(stop);
      if (loopWasRunning && !stop.stop_requested()) StartLoop();
    });
  }
  if (daily_->BackupDue(now)) StartDailyBackup();
}

void Robot::SendDueSchedules(std::stop_token stop) {
  // One schedule is taken under the lock and sent without it, so DailyWorkTick can queue more
  // meanwhile; the stop is checked between schedules.
  while (!stop.stop_requested()) {
    ClockSchedule schedule;
    {
      std::lock_guard<std::mutex> lock(dueMutex_);
      if (dueSchedules_.empty()) return;
      schedule = std::move(dueSchedules_.front());
      dueSchedules_.erase(dueSchedules_.begin());
    }
    SendSchedule(context_, Service(), schedule);
  }
}

bool Robot::StartDailyBackup() {
  return backup_.StartIfIdle([this](std::stop_token) {
    MakeDailyBackup(*context_.store, context_.model, context_.runDir, context_.clock->Now(),
                    daily_->Backup().keepDays);
  });
}

bool Robot::AnswerFriendRequest(int id, bool accept) {
  // Take removes the request, so a second answer for the same id returns false; a refusal is only
  // logged, an acceptance runs as an operator job.
  std::optional<PendingFriendRequest> request = context_.friendRequests.Take(id);
  if (!request) return false;
  if (!accept) {
    context_.model.Log("已忽略来自[" + DisplayLine(request->name) + "]的加好友申请\r\n");
    return true;
  }
  Post([this, request = std::move(*request)](std::stop_token) {
    if (service_ == nullptr) return;
    context_.model.Log("正在同意来自[" + DisplayLine(request.name) + "]的加好友申请\r\n");
    const RobotState state = context_.model.Snapshot();
    AcceptAndGreet(RuleEnv{context_, Service(), state}, request.userName, request.ticket, request.name);
  });
  return true;
}

void Robot::StartLoop() {
  if (service_ != nullptr) loop_.Start(Service());
}

bool Robot::StopLoop() { return loop_.Stop(); }

// --- The operator's commands ---

void Robot::Post(std::function<void(std::stop_token)> job) { operator_.Post(std::move(job)); }

void Robot::LoadMembers(RowId groupRow) {
  // The row is looked up when the job runs; if it is gone or has no user name, the member list is
  // emptied.
  Post([this, groupRow](std::stop_token) {
    const RobotState state = context_.model.Snapshot();
    for (const GroupRow& row : state.groups) {
      if (row.id == groupRow && !row.userName.empty()) return LoadGroupMembers(context_, row.userName, false);
    }
    context_.model.ReplaceMembers({});
  });
}

void Robot::SearchMembers() {
  Post([this](std::stop_token) { NarrowMembers(context_); });
}

void Robot::RemoveFromBlacklist(const std::vector<RowId>& ids) {
  // This runs on the caller's thread, not the queue; ids that are not on the blacklist are ignored
  // and only the found rows are logged and removed.
  const RobotState state = context_.model.Snapshot();
  std::vector<RowId> gone;
  for (const BlacklistRow& row : state.blacklist) {
    if (std::find(ids.begin(), ids.end(), row.id) == ids.end()) continue;
    gone.push_back(row.id);
    context_.model.Log("移出黑名单【" + row.group + "】" + row.member + "\r\n");
  }
  context_.model.RemoveFromBlacklist(gone);
}

void Robot::RunCommand(MenuCommand command) {
  Post([this, command](std::stop_token) {
    switch (command) {
      case MenuCommand::kClearInvitations:
        // The question is stored under a new id before it is announced, so Answer can find it
        // whichever thread the view answers from.
        return ClearInvitations(context_, [this](const std::string& question, auto onYes, auto onNo) {
          int id;
          {
            std::lock_guard<std::mutex> lock(mutex_);
            id = nextQuestion_++;
            answers_[id] = {question, std::move(onYes), std::move(onNo)};
          }
          context_.model.Announce({.kind = ChangeKind::kQuestion, .text = question, .number = id});
        });
      case MenuCommand::kAddAdmins: return AddTickedAdmins(context_);
      case MenuCommand::kDeleteAdmins: return DeleteTickedAdmins(context_);
      case MenuCommand::kRemoveMembers: return RemoveTickedMembers(context_);
      case MenuCommand::kShowDetails: return ShowDetails(context_);
      case MenuCommand::kReloadMembers: return ReloadMembers(context_);
    }
  });
}

// Lookup and erase happen under one lock, so only the first answer to an id posts a job; the yes
// or no job then runs on the operator queue like any other command.
void Robot::Answer(int question, bool yes) {
  std::function<void(std::stop_token)> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = answers_.find(question);
    if (it == answers_.end()) return;  // answered already
    next = yes ? std::move(it->second.yes) : std::move(it->second.no);
    answers_.erase(it);
  }
  Post(std::move(next));
}

// An open question keeps the operator busy even when the queue is empty.
bool Robot::OperatorBusy() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!answers_.empty()) return true;
  }
  return operator_.Busy();
}

std::vector<std::pair<int, std::string>> Robot::OpenQuestions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<int, std::string>> open;
  for (const auto& [id, question] : answers_) open.emplace_back(id, question.text);
  return open;
}

// A groupRow of 0 charts every ticked group, and scope stays empty unless a row has that id; any
// other value charts just that row and names it as the scope.
void Robot::ChartInvitations(RowId groupRow, std::function<void(InvitationChart)> done) {
  Post([this, groupRow, done = std::move(done)](std::stop_token) {
    const RobotState state = context_.model.Snapshot();
    std::vector<ChartGroup> groups;
    std::string scope;
    for (const GroupRow& row : state.groups) {
      if (groupRow == 0 ? row.ticked : row.id == groupRow) groups.push_back({row.userName, row.name});
      if (row.id == groupRow) scope = row.name;
    }
    std::tm now{};
    ToLocalTime(context_.clock->Now(), &now);
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to give the calendar year
    // and month.
    const ChartDate today{now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
    done(CountInvitationsForChart(*context_.store, service_, groups, today, std::move(scope)));
  });
}

// --- Served lists and the database ---

void Robot::KeepServedLists() {
  // The lock serializes the listener's calls; unattached lists are merged in so that kept names
  // not yet found in the lists are not dropped, and the settings are written only when the merged
  // lists differ from the kept ones.
  std::lock_guard<std::mutex> lock(servedMutex_);
  const ServedLists lists = MergeServedLists(ShownServedLists(context_.model.Snapshot()), context_.served.Unattached());
  if (lists == context_.served.Kept()) return;
  context_.served.SetKept(lists);
  settingsWriter_->Changed();
}

// Called from the model's listener too: reads the model, never changes it. A file that cannot be
// written keeps its old content, is said in the log (once per reason) and is tried again at the
// next change and at exit (the only save at exit: every change was saved as it came).
std::string Robot::SaveModerationLists(bool onlyAfterFailure) {
  std::lock_guard<std::mutex> lock(moderationFile_);
  // With onlyAfterFailure, as at exit, the file is written only if the last save failed; a reason
  // is logged only when it differs from the previous one.
  if (onlyAfterFailure && moderationFault_.empty()) return "";
  ModerationLists lists;
  lists.blacklist = context_.model.Snapshot().blacklist.rows();
  lists.warnings = context_.warnings.Entries(context_.clock->Now());
  const std::string reason = SaveModerationFile(context_.runDir, lists);
  if (!reason.empty() && reason != moderationFault_)
    context_.model.Log("黑名单与警告.ini 未保存：" + reason + "\r\n");
  moderationFault_ = reason;
  return reason;
}

void Robot::ReportDatabaseFault(const std::string& fault) {
  context_.model.SetDatabaseFault(fault);
  // An empty fault means the store has recovered; otherwise the message depends on whether the
  // store is still open.
  if (fault.empty()) {
    context_.model.Log("数据库已恢复正常\r\n");
    context_.model.Balloon("数据库", "数据库已恢复正常", 1);
    return;
  }
  const std::u8string path = (context_.runDir / fs::path(u8"数据库.mdb")).u8string();
  std::string text = fault + "（" + Utf8ToLocal(std::string(path.begin(), path.end())) + "）。";
  text += context_.store->IsOpen()
              ? "新的邀请先暂存，数据库恢复后补记"
              : "修好或换回备份之前：邀请查询和邀请排行不回复，新的邀请暂存在 邀请暂存.txt，"
                "之后补记；这个文件不会被改写";
  context_.model.Log(text + "\r\n");
  context_.model.Balloon("数据库出错", text, 2);
}

bool Robot::WaitSettingsSaved(int ms) { return settingsWriter_->WaitSaved(ms); }

// --- The end ---

ClosingResult Robot::Close() {
  // Close runs once: a later call returns the first result, with mutex_ held throughout.
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return closing_;
  closed_ = true;
  const std::string stamp = DateTimeStamp();  // one moment for both copies, so their names pair up
  settingsWriter_->Stop();                    // the last save is below
  std::vector<std::string>& problems = closing_.problems;
  // Statistics are flushed before the store is closed, and the database is copied only after
  // closing.
  if (context_.store != nullptr) {
    if (const std::string why = FlushStatistics(false); !why.empty())
      problems.push_back("群统计未写入数据库：" + why);
    context_.store->CloseInvitationStore();
  }

  std::error_code error;
  const fs::path database = context_.runDir / fs::path(u8"数据库.mdb");
  const fs::path backups = context_.runDir / fs::path(u8"数据库备份");
  // The error_code overloads keep a missing folder or file from throwing; the backup is made only
  // when both the backup folder and the database exist.
  if (fs::is_directory(backups, error) && fs::exists(database, error)) {
    const std::string name = stamp + "数据库.mdb";
    const fs::path target = LocalPath(backups, name);
    // The copy gets its name only once the engine has opened it and counted its tables.
    const std::string reason = CopyFileWhole(database, target, InvitationStore::CheckDatabaseFile);
    if (reason.empty()) {
      closing_.backupFile = target;
    } else {
      problems.push_back("数据库备份未写入 数据库备份/" + name + "：" + reason);
    }
  }
  const fs::path logs = context_.runDir / fs::path(u8"监控记录");
  if (fs::is_directory(logs, error)) {
    const std::string name = stamp + ".txt";
    const fs::path target = LocalPath(logs, name);
    // The exit copy stays code page 936, as earlier versions wrote it: a character it lacks is "?".
    const std::string reason = WriteFileWhole(target, LocalToCp936(context_.model.LogText()));
    if (reason.empty()) {
      closing_.logFile = target;
    } else {
      problems.push_back("日志副本未写入 监控记录/" + name + "：" + reason);
    }
  }
  // Joins that never reached the database are saved to 邀请暂存.txt; failing that is a problem
  // reported to the caller.
  if (const size_t kept = context_.keptJoins.Size(); kept > 0) {
    const std::string reason = context_.keptJoins.Save();
    const std::string count = std::to_string(kept) + " 条邀请未写入数据库";
    if (reason.empty()) {
      context_.model.Log(count + "，保存在 邀请暂存.txt，下次启动后补记\r\n");
    } else {
      problems.push_back(count + "，也未能保存到 邀请暂存.txt（" + reason + "）");
    }
  }
  if (const std::string why = SaveModerationLists(true); !why.empty())
    problems.push_back("黑名单与警告.ini 未保存：" + why);
  // Only an aid (the next start names the schedules missed meanwhile): logged, not a problem.
  if (const std::string why = daily_->SaveStop(context_.clock->Now()); !why.empty())
    context_.model.Log("停止时间未记下，下次启动不能说出其间错过的定时发送：" + why + "\r\n");
  // The settings are saved last, after the writer was stopped above, so no background save races
  // this one.
  const std::string reason = settingsWriter_->SaveNow();
  closing_.settingsSaved = reason.empty();
  if (!reason.empty()) problems.push_back("配置.ini 未保存：" + reason);
  for (const std::string& problem : problems) context_.model.Log("退出时出错：" + problem + "\r\n");
  return closing_;
}

bool Robot::Closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

// Each worker is only asked to stop here; WaitStopped waits through the tracker for them to end.
void Robot::RequestStop() {
  tracker_.Close();
  login_.RequestStop();
  broadcast_.RequestStop();
  backup_.RequestStop();
  refresh_.RequestStop();
  syncCheck_.RequestStop();
  operator_.RequestStop();
  loop_.RequestStop();  // it ends at its next message boundary
}

bool Robot::WaitStopped(int ms) { return tracker_.WaitIdle(ms); }

}  // namespace qunbot
