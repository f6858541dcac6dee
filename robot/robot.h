// Robot: the group robot without any view. It owns the robot's state (the model in its context),
// its worker threads and the one API through which every view — the window, the terminal, the web
// console — acts on it; views watch the state through RobotModel::Subscribe.
//
// What it owns and who may touch it:
//   context_ (RobotModel, connection state, kept lists, handled messages): any thread;
//   the workers, each a std::jthread with a stop token in a WorkerSlot: the login (which then loads
//     the contacts and starts the loop), the message loop, the timed broadcast, the session refresh,
//     the sync check, and the operator's commands (one after the other, in the order given);
//   the running log on disk (every log line, written before a view sees it);
//   the minute counter and the session refresh's reference minute.
// It borrows the client and the clock (and a store when given one), which must outlive it.
//
// Start: removes the temporary files a killed run left (robot/files/durable_file.h), opens the
// store (first start: the notice "建立数据库" and the log line; a database the engine refuses is
// said at once, naming the file and what is wrong), loads 配置.ini (the settings, and the served
// groups and admins that each login re-attaches; `serveGroups` adds group names to serve; the log
// says what in the file was not as expected), reads back the joins an earlier run kept, the
// blacklist and the warnings' counts (黑名单与警告.ini, saved whenever they change) and the newest
// rows of `移除记录` for the removal list, and starts the login: a QR code is fetched and polled on
// a worker. The timers are driven from outside (the window's QTimers, or the TimerDriver headless)
// through OnTimer.
//
// 配置.ini is saved as it changes — settings, ticks, admins, groups' own values — by the one
// SettingsWriter (robot/files/settings_writer.h), within about a second of each change. The
// database's fault (InvitationStore::Fault) is shown in the model until it is mended; each minute
// the store looks at a refused file again and the joins kept for later are written when the
// database takes them again.
//
// Close runs the closing steps once: close the store, copy 数据库.mdb into 数据库备份 as
// DateTimeStamp + "数据库.mdb" (when that folder exists; checked before it gets its name), write
// the whole log as code page 936 bytes into 监控记录 as DateTimeStamp + ".txt", keep the joins not
// yet written in 邀请暂存.txt, save 配置.ini (settings and served lists). Every copy is whole or
// absent; each step that fails is logged and listed in the result.
//
// Threads: every public method may be called from any thread; none waits for a worker except
// StopLoop, WaitStopped and the destructor (never call those from a view's thread while the robot
// runs). Workers never wait for a view. Nothing throws; failures are reported in the log.
#ifndef QUNBOT_ROBOT_ROBOT_H_
#define QUNBOT_ROBOT_ROBOT_H_

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "charts/invitation_chart.h"
#include "charts/statistics_chart.h"
#include "robot/stats/invitation_ranking.h"
#include "robot/session/message_loop.h"
#include "robot/operator_commands.h"
#include "robot/robot_context.h"
#include "robot/session/worker.h"
#include "schedule/clock_schedule.h"

namespace qunbot {

class InvitationStore;
class DailyWorkKeeper;
class RunningLog;
class MinuteTicker;
class SessionRefresher;
class SettingsWriter;

struct RobotParts {
  WebWxClient* client = nullptr;    // the session; null: no login (tests)
  InvitationStore* store = nullptr;  // null: the robot makes its own (its notices go to the model)
  ChatService* service = nullptr;   // the rules' service; null: one over the client
  Clock* clock = &DefaultClock();
  std::filesystem::path runDir;
};

// What the closing steps wrote (empty paths for what was skipped).
struct ClosingResult {
  std::filesystem::path backupFile;
  std::filesystem::path logFile;
  bool settingsSaved = false;
  // The steps that failed, one line each (local text): the program then ends with a non-zero
  // status (headless) or shows them in a box (the window).
  std::vector<std::string> problems;
};

class Robot {
 public:
  explicit Robot(RobotParts parts);
  ~Robot();  // asks every worker to stop and waits for them
  Robot(const Robot&) = delete;
  Robot& operator=(const Robot&) = delete;

  RobotContext& Context() { return context_; }
  RobotModel& Model() { return context_.model; }
  const std::filesystem::path& RunDir() const { return context_.runDir; }

  // Opens the store, loads the run folder's files and starts the login on a worker; with
  // `startLogin` false the caller starts it later (RestartLogin): the window does so once it has
  // been painted, so that the network libraries load after it shows.
  void Start(const std::vector<std::string>& serveGroups = {}, bool startLogin = true);

  // --- The operator's commands (any view) ---
  // Settings and ticks go through the model (Model().SetOn, SetText, TickGroup, …).
  // A new login: stops the loop, fetches and shows a new code, polls it (the QR picture's click).
  void RestartLogin();
  // A timer's tick: 时钟1 checks the sync (on a worker) and takes a new random interval of 10 to
  // 50 s; 时钟2 counts a minute, sets the caption and starts the timed broadcast when it is due;
  // 时钟3 starts the session refresh.
  void OnTimer(RobotTimer timer);
  // Lists the members of the group row (a double-click); no such row empties the member list.
  void LoadMembers(RowId groupRow);
  void RunCommand(MenuCommand command);
  // Narrows the member list to names holding the search text (`编辑框_搜索成员昵称`).
  void SearchMembers();
  // Takes these rows off the blacklist (a log line each); ids that are gone are ignored.
  void RemoveFromBlacklist(const std::vector<RowId>& ids);
  // Answers a question (ChangeKind::kQuestion); the first answer counts.
  void Answer(int question, bool yes);
  // True while an operator command runs or waits.
  bool OperatorBusy() const;
  // The questions asked and not answered yet, oldest first.
  std::vector<std::pair<int, std::string>> OpenQuestions() const;
  // Counts the invitations for the chart (robot/stats/invitation_counts.h) of the group row `groupRow`,
  // or of every ticked group when it is 0, as the next operator job (two member requests per
  // group); `done` gets the counts on the operator's worker and must not wait for a view. It is not
  // called when the robot stops first.
  void ChartInvitations(RowId groupRow, std::function<void(InvitationChart)> done);

  // --- Statistics and exports (robot/robot_statistics.cpp) ---
  // Writes the counts of the day not yet written to `群统计` now, naming no new member (no service
  // request; any thread): "" when written, else why not (they are tried again each minute).
  std::string WriteStatistics();
  // The statistics chart of the group row `groupRow`, or of every ticked group when it is 0, as
  // the next operator job (after writing the counts); `done` as for ChartInvitations.
  void ChartStatistics(RowId groupRow, std::function<void(StatisticsChart)> done);
  // The invitation ranking of the group row `groupRow` (0: each ticked group's), as the next
  // operator job (two member requests per group); `done` gets the places, or an empty list and
  // why not, on the operator's worker.
  void RankInvitations(RowId groupRow,
                       std::function<void(std::vector<RankingPlace>, std::string problem)> done);
  // Runs `job` as the next operator job (a view's work that reads the store, such as an export,
  // off the view's thread and within the robot's lifetime). It is not run when the robot stops
  // first.
  void RunJob(std::function<void()> job);

  // --- The loop (the workers, the broadcast, tests) ---
  void StartLoop();
  // Waits for the loop's end at a message boundary; true when it was running.
  bool StopLoop();
  bool LoopRunning() const { return loop_.Running(); }
  // Runs the timed broadcast on its worker unless one runs; true when started.
  bool StartTimedBroadcast();
  bool BroadcastRunning() const { return broadcast_.Running(); }
  int RunMinutes() const;

  // --- The operator's daily work (robot/daily/) ---
  // The clock-time schedules and the daily backup's settings (日常工作.ini). Each minute tick
  // sends the schedules that fall due (on the timed broadcast's worker, the loop stopped; one
  // that falls due while nobody is logged in is logged as missed, never sent late) and makes the
  // daily backup when its time comes (on a worker of its own).
  DailyWorkKeeper& Daily() { return *daily_; }
  // Accepts (the greeting follows, as for an automatic acceptance) or ignores a friend request
  // kept while automatic acceptance was off, as the next operator job; false when no such request
  // is kept.
  bool AnswerFriendRequest(int id, bool accept);
  // Starts the daily backup now on its worker unless one runs; true when started.
  bool StartDailyBackup();

  // Waits until 配置.ini holds every change made before the call, or `ms` have passed; true when
  // it does.
  bool WaitSettingsSaved(int ms);

  // --- The end ---
  ClosingResult Close();
  bool Closed() const;
  // Asks every worker to stop; they end at their next step. No worker starts after it (a timer's
  // tick, a new login, the loop, the broadcast start nothing), so once idle the robot stays idle.
  void RequestStop();
  // Waits until no worker runs or `ms` have passed; true when none runs.
  bool WaitStopped(int ms);

 private:
  ChatService& Service();
  void Login(std::stop_token stop);
  // Keeps what the lists serve now (and saves it) when it changed.
  void KeepServedLists();
  // Says a new database fault ("" when mended) in the log, a balloon and the model.
  void ReportDatabaseFault(const std::string& fault);
  // Saves 黑名单与警告.ini (with `onlyAfterFailure`, only when the last save failed); "" when
  // saved or nothing was to be done, else why not.
  std::string SaveModerationLists(bool onlyAfterFailure = false);
  void Post(std::function<void(std::stop_token)> job);
  // The minute tick's part for the daily work: schedules due or missed, the daily backup.
  void DailyWorkTick();
  // On the broadcast's worker: sends the schedules queued in dueSchedules_ until none is left.
  void SendDueSchedules(std::stop_token stop);
  // Writes the statistics (naming new members through the service when `askNames`); a failure
  // is logged when its reason changes.
  std::string FlushStatistics(bool askNames);
  NoticeOnce statisticsFault_;

  RobotContext context_;
  std::unique_ptr<InvitationStore> ownStore_;
  std::unique_ptr<ChatService> ownService_;
  ChatService* service_;
  std::unique_ptr<RunningLog> runningLog_;
  std::unique_ptr<MinuteTicker> ticker_;
  std::unique_ptr<SessionRefresher> refresher_;
  std::unique_ptr<SettingsWriter> settingsWriter_;
  std::unique_ptr<DailyWorkKeeper> daily_;
  std::mutex dueMutex_;
  std::vector<ClockSchedule> dueSchedules_;  // guarded by dueMutex_: to send on the broadcast's worker
  int listener_ = 0;
  std::mutex servedMutex_;  // one thread at a time works out the lists to keep

  std::mutex moderationFile_;    // serializes the saves of 黑名单与警告.ini
  std::string moderationFault_;  // guarded by moderationFile_: why the last save failed
  mutable std::mutex mutex_;
  bool closed_ = false;                    // guarded by mutex_
  ClosingResult closing_;                  // guarded by mutex_
  using Job = std::function<void(std::stop_token)>;
  struct OpenQuestion {
    std::string text;
    Job yes, no;
  };
  std::map<int, OpenQuestion> answers_;  // guarded by mutex_: the question, what "yes" and "no" run
  int nextQuestion_ = 1;                   // guarded by mutex_

  WorkerTracker tracker_;
  MessageLoop loop_;
  WorkerSlot login_{tracker_};
  WorkerSlot broadcast_{tracker_};
  WorkerSlot refresh_{tracker_};
  WorkerSlot syncCheck_{tracker_};
  WorkerSlot database_{tracker_};  // looks at a refused database again, writes the kept joins
  WorkerSlot backup_{tracker_};    // the daily backup
  OperatorQueue operator_;
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_ROBOT_H_
