/*
 * Keeps the joins the database refused in a deque under a mutex and mirrors them to a
 * tab-separated UTF-8 journal whose lines each end in a check sum. Open reads a journal back at
 * start. Inside a Turn, Keep adds a join and one journal line, and DropFront removes written joins
 * from the front and rewrites the whole journal. behind_ marks a journal that lacks joins held in
 * memory, which makes the next write a whole rewrite; Save retries that rewrite. Problem turns
 * each failure into a log line, said once per distinct reason.
 */
#include "robot/files/join_backlog.h"

#include <cstdint>
#include <cstdio>

#include "net/local_text_codec.h"
#include "net/text_helpers.h"
#include "robot/files/durable_file.h"

namespace qunbot {
namespace {

namespace fs = std::filesystem;

// FNV-1a, 32 bits: enough to tell a line cut short or damaged from a whole one.
uint32_t Sum(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  // Each byte is XORed in before the multiply, so a changed, lost or added byte almost surely
  // changes the sum.
  for (unsigned char c : bytes) hash = (hash ^ c) * 16777619u;
  return hash;
}

std::string EscapeField(const std::string& local) {
  std::string out;
  // Fields are escaped after conversion to UTF-8, so the journal is UTF-8 whatever the local text;
  // a tab inside a name becomes "\t" and cannot split the line into more fields.
  for (char c : LocalToUtf8(local)) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UnescapeField(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // A lone backslash at the very end is kept as it is; any other escaped character stands for
    // itself, so "\\\\" gives one backslash.
    if (utf8[i] != '\\' || i + 1 == utf8.size()) {
      out += utf8[i];
      continue;
    }
    const char next = utf8[++i];
    out += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return Utf8ToLocal(out);
}

std::string LineOf(const KeptJoin& join) {
  const std::string body = std::string(join.several ? "1" : "0") + "\t" +
                           EscapeField(join.inviter) + "\t" + EscapeField(join.invitee) + "\t" +
                           EscapeField(join.groupName) + "\t" + EscapeField(join.date);
  char sum[16];
  // The sum covers the body without the tab that follows it; "%08x" gives eight lowercase hex
  // digits (a sum of 0 prints as 00000000), the form ParseLine compares against.
  std::snprintf(sum, sizeof sum, "%08x", Sum(body));
  return body + "\t" + sum + "\r\n";
}

// The join a journal line holds; false for a line that is damaged or cut short.
bool ParseLine(std::string_view line, KeptJoin* join) {
  const size_t last = line.rfind('\t');
  // The part after the last tab must be exactly eight characters; a line cut short fails here or
  // at the comparison below.
  if (last == std::string_view::npos || line.size() - last - 1 != 8) return false;
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08x", Sum(line.substr(0, last)));
  if (line.substr(last + 1) != sum) return false;
  std::vector<std::string_view> fields;
  // Splits the body up to the tab before the sum: for "0\ta\tb\tg\td" the last field ends at
  // `last`, start then passes it, and five fields result.
  for (size_t start = 0; start <= last;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  if (fields.size() != 5 || (fields[0] != "0" && fields[0] != "1")) return false;
  *join = {UnescapeField(fields[1]), UnescapeField(fields[2]), UnescapeField(fields[3]),
           UnescapeField(fields[4]), fields[0] == "1"};
  return true;
}

}  // namespace

fs::path JoinBacklog::JournalPath(const fs::path& runDir) {
  return runDir / fs::path(u8"邀请暂存.txt");
}

std::vector<std::string> JoinBacklog::Open(const fs::path& journal) {
  std::lock_guard<std::mutex> lock(mutex_);
  journal_ = journal;
  std::vector<std::string> notes;
  std::error_code error;
  // A journal that is absent while joins are already held in memory is marked behind, so the next
  // Save creates it with them.
  if (!fs::exists(journal, error)) {
    if (!joins_.empty()) behind_ = true;
    return notes;
  }
  const std::string bytes = ReadFileBytes(journal);
  // An empty read of a file that has bytes means it could not be read; clearing journal_ leaves
  // the file untouched and the backlog memory only.
  if (bytes.empty() && fs::file_size(journal, error) > 0) {
    notes.push_back("邀请暂存.txt 无法读取，其中暂存的邀请这次不能补记；文件保持原样");
    journal_.clear();  // never rewritten over joins it could not read
    return notes;
  }
  size_t read = 0, damaged = 0;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    // Takes CR LF and bare LF endings alike; blank lines are skipped without being counted as
    // damaged.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.empty()) continue;
    KeptJoin join;
    if (!ParseLine(line, &join)) {
      ++damaged;
    } else if (joins_.size() < kMaxJoins) {
      joins_.push_back(std::move(join));
      ++read;
    }
  }
  size_ = joins_.size();
  if (read > 0) {
    notes.push_back("上次未写入数据库的邀请 " + std::to_string(read) +
                    " 条已从 邀请暂存.txt 读回，数据库可写时补记");
  }
  if (damaged > 0)
    notes.push_back("邀请暂存.txt 有 " + std::to_string(damaged) + " 行不完整或已损坏，已跳过");
  behind_ = damaged > 0;  // the damaged lines go at the next rewrite
  return notes;
}

std::string JoinBacklog::Save() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!behind_ || journal_.empty()) return "";
  return Rewrite();
}

std::string JoinBacklog::Rewrite() {
  std::string reason;
  // With nothing kept the journal is removed rather than written empty; removing a file that does
  // not exist is no error.
  if (joins_.empty()) {
    std::error_code error;
    fs::remove(journal_, error);
    if (error) reason = error.message();
  } else {
    std::string text;
    for (const KeptJoin& join : joins_) text += LineOf(join);
    reason = WriteFileWhole(journal_, text);
  }
  behind_ = !reason.empty();
  return reason;
}

std::string JoinBacklog::Problem(const std::string& reason) {
  if (reason.empty()) {
    said_.clear();
    return "";
  }
  // The same reason twice in a row is said once; a success clears said_, so a later failure is
  // said again.
  if (reason == said_) return "";
  said_ = reason;
  return "邀请暂存.txt 无法写入（" + reason +
         "），暂存的邀请只在内存中，程序结束前仍未写入数据库的会丢失";
}

bool JoinBacklog::Turn::Keep(const KeptJoin& join, std::string* problem) {
  JoinBacklog& b = backlog_;
  problem->clear();
  // At the cap the join is refused and the journal is not touched.
  if (b.joins_.size() >= kMaxJoins) return false;
  b.joins_.push_back(join);
  b.size_ = b.joins_.size();
  if (b.journal_.empty()) return true;
  // A journal that missed a join is written whole, so its lines keep the joins' order.
  std::string reason = b.behind_ ? b.Rewrite() : AppendLines(b.journal_, LineOf(join));
  // A failed append leaves the journal behind, so the next Keep or Save rewrites it whole instead
  // of appending after a gap.
  if (!reason.empty()) b.behind_ = true;
  *problem = b.Problem(reason);
  return true;
}

std::string JoinBacklog::Turn::DropFront(size_t n) {
  JoinBacklog& b = backlog_;
  // Nothing dropped means no rewrite; an `n` above the count drops every join.
  if (n == 0) return "";
  b.joins_.erase(b.joins_.begin(),
                 b.joins_.begin() + static_cast<long>(std::min(n, b.joins_.size())));
  b.size_ = b.joins_.size();
  if (b.journal_.empty()) return "";
  return b.Problem(b.Rewrite());
}

}  // namespace qunbot
