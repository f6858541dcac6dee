// JoinBacklog: the joins the database did not take, kept in order until it takes them.
//
// A join whose row could not be written (the database file refused, a full disk, another program
// holding the file's lock too long) is kept here: in memory and, line by line, in the journal
// `邀请暂存.txt` beside the database, so that neither a closed program nor a kill loses it. The
// rules write the kept joins later, in the order they came and each once, before any join that
// came after them (robot/rules/invitations.h: WriteKeptJoins).
//
// The journal holds one line per kept join, UTF-8, its fields separated by tabs (a tab, CR, LF
// or backslash inside a field written as "\t", "\r", "\n", "\\"), ending in a check sum of the
// line:  "<1 when the notice named several invitees, else 0>\t<inviter>\t<invitee>\t<group's
// name>\t<date>\t<eight hex digits>". A line cut short or damaged fails its sum and is skipped
// (the note says how many). New joins are appended (each flushed to the disk); joins written to
// the database leave it by a rewrite of the whole file (robot/files/durable_file.h), which goes
// when nothing is left. A journal that could not be appended to is rewritten whole at the next
// chance, so it never holds the joins out of order.
//
// At most kMaxJoins are kept; a join beyond them is not kept (Keep says so).
//
// Threads: any. A Turn holds the backlog for one thread (it waits for another thread's turn):
// the joins are read, kept and dropped only inside a turn, so a join that comes while older ones
// are being written waits behind them. Size and the notes are read without a turn. Failures are
// returned as text for the log ("" when none).
#ifndef QUNBOT_ROBOT_FILES_JOIN_BACKLOG_H_
#define QUNBOT_ROBOT_FILES_JOIN_BACKLOG_H_

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace qunbot {

// One invitee's join as the rule would have recorded it (local text).
struct KeptJoin {
  std::string inviter, invitee, groupName, date;
  bool several = false;  // the notice named several invitees (the duplicate test differs)
  bool operator==(const KeptJoin&) const = default;
};

class JoinBacklog {
 public:
  static constexpr size_t kMaxJoins = 10000;

  // `<runDir>/邀请暂存.txt`.
  static std::filesystem::path JournalPath(const std::filesystem::path& runDir);

  // Sets the journal and reads the joins an earlier run left in it (after any kept now). Returns
  // the lines for the log: how many were read back, how many lines were damaged, why the file
  // could not be read. Without Open the joins are kept in memory only.
  std::vector<std::string> Open(const std::filesystem::path& journal);
  size_t Size() const { return size_.load(); }
  // Rewrites the journal when it lacks joins kept in memory (an append that failed): "" when the
  // journal holds every kept join, else why not (those joins are lost when the program ends).
  std::string Save();

  class Turn {
   public:
    explicit Turn(JoinBacklog& backlog) : backlog_(backlog), lock_(backlog.mutex_) {}
    const std::deque<KeptJoin>& Joins() const { return backlog_.joins_; }
    bool Empty() const { return backlog_.joins_.empty(); }
    // Keeps `join` after the others. False when kMaxJoins are kept already (it is not kept).
    // `problem` gets the journal's trouble the first time it has it (the join is then kept in
    // memory only), and "" otherwise.
    bool Keep(const KeptJoin& join, std::string* problem);
    // Drops the first `n` joins (written to the database) and rewrites the journal; the
    // journal's trouble, or "".
    std::string DropFront(size_t n);

   private:
    JoinBacklog& backlog_;
    std::lock_guard<std::mutex> lock_;
  };
  Turn Take() { return Turn(*this); }

 private:
  // Require mutex_.
  std::string Rewrite();
  std::string Problem(const std::string& reason);

  std::mutex mutex_;
  std::deque<KeptJoin> joins_;     // guarded by mutex_
  std::filesystem::path journal_;  // guarded by mutex_; empty: memory only
  bool behind_ = false;            // guarded by mutex_: the journal lacks joins kept here
  std::string said_;               // guarded by mutex_: the journal trouble last said
  std::atomic<size_t> size_{0};
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_JOIN_BACKLOG_H_
