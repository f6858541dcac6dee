/*
 * Compacts a Jet database and puts the copy in place only after it has been verified. The source
 * is opened and locked: exclusively when the copy will replace it, shared when the copy goes to a
 * new name. The database writes a compacted copy under a temporary name beside the target. The
 * copy is then reopened, run through its own file check, and compared entry by entry and row by
 * row with the still-locked original. A copy that passes is renamed over the source or hard-linked
 * to the new name, and the folder is flushed.
 */
#include "storage/jet/compact.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "storage/jet/database.h"
#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

// Flushes the folder that holds `path`, so that a name just given survives a crash.
void SyncFolder(const std::filesystem::path& path) {
  // An empty parent path means a bare file name, so the current folder is the one flushed.
  const int fd = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The flush is best effort: a folder that cannot be opened is left unflushed without an error.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Every field is compared whatever the kind, and doubles are compared by their bits, so NaN
// matches itself while 0.0 and -0.0 differ.
bool SameValue(const Value& a, const Value& b) {
  return a.kind == b.kind && a.integer == b.integer &&
         std::memcmp(&a.number, &b.number, sizeof a.number) == 0 && a.text == b.text &&
         a.bytes == b.bytes;
}

// The copy against the original: the catalog alike, and every table's rows alike, in order.
Status SameContent(Database& original, Database& copy) {
  std::vector<CatalogEntry> a, b;
  Status s = original.Catalog(&a);
  if (s.ok()) s = copy.Catalog(&b);
  if (!s.ok()) return s;
  if (a.size() != b.size()) return Status::Corruption("the copy's catalog differs");
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].id != b[i].id || a[i].parentId != b[i].parentId ||
        a[i].type != b[i].type || a[i].flags != b[i].flags || a[i].properties != b[i].properties) {
      return Status::Corruption("the copy's catalog differs at \"" + Utf16ToUtf8(a[i].name) + "\"");
    }
    // Only entries of type 1 (tables) have rows to compare.
    if (a[i].type != 1) continue;
    TableDef ta, tb;
    s = original.FindTable(a[i].name, &ta);
    if (s.ok()) s = copy.FindTable(b[i].name, &tb);
    if (!s.ok()) return s;
    std::vector<Row> rows;
    // The original's rows are all held in memory, then the copy's scan is checked against them in
    // step.
    s = original.Scan(ta, [&](const RowId&, const Row& r) {
      rows.push_back(r);
      return true;
    });
    size_t k = 0;
    bool same = true;
    if (s.ok()) {
      s = copy.Scan(tb, [&](const RowId&, const Row& r) {
        // A row past the original's count, or one of another width, stops the scan.
        same = k < rows.size() && r.size() == rows[k].size();
        for (size_t c = 0; same && c < r.size(); ++c) same = SameValue(r[c], rows[k][c]);
        ++k;
        return same;
      });
    }
    if (!s.ok()) return s;
    // The row number reported counts from one: a difference in the first row gives "row 1". A copy
    // that is short reports its own row count.
    if (!same || k != rows.size()) {
      return Status::Corruption("the copy's table \"" + Utf16ToUtf8(a[i].name) +
                                "\" differs at row " + std::to_string(k));
    }
  }
  return Status::Ok();
}

}  // namespace

Status CompactDatabase(const std::filesystem::path& file, const std::filesystem::path& out) {
  // An empty `out` means compacting in place.
  const bool replace = out.empty();
  const std::filesystem::path target = replace ? file : out;
  std::error_code ec;
  if (!replace && std::filesystem::exists(out, ec))
    return Status::IOError(out.string() + " already exists");
  // Replacing takes the write lock, so no writer comes between the copy and the rename.
  std::unique_ptr<Database> db;
  Status s = Database::Open(file, replace, &db);
  if (!s.ok()) return s;
  FileLockGuard lock;
  s = db->HoldLock(replace ? LockKind::kExclusive : LockKind::kShared, &lock);
  if (!s.ok()) return s;
  // The process id keeps two processes from sharing a temporary name, for example
  // "data.mdb.compacting-4242".
  const std::filesystem::path temporary =
      target.parent_path() /
      (target.filename().string() + ".compacting-" + std::to_string(::getpid()));
  // This clears what an earlier run with the same id may have left.
  std::filesystem::remove(temporary, ec);
  s = db->WriteCompacted(temporary);
  if (s.ok()) {
    std::unique_ptr<Database> copy;
    // The copy is opened read-only, so the check cannot change it.
    s = Database::Open(temporary, false, &copy);
    std::vector<std::string> faults;
    if (s.ok()) s = copy->Check(&faults);
    if (s.ok() && !faults.empty())
      s = Status::Corruption("the compacted copy fails its check: " + faults.front());
    if (s.ok()) s = SameContent(*db, *copy);
  }
  if (s.ok()) {
    // A new name never replaces a file; the original's own name does, at once.
    const int done = replace ? ::rename(temporary.c_str(), file.c_str())
                             : ::link(temporary.c_str(), out.c_str());
    if (done != 0)
      s = Status::IOError("cannot put the copy at " + target.string() + ": " +
                          std::strerror(errno));
    // Flushing the folder makes the new name itself survive a crash.
    if (s.ok()) SyncFolder(target);
  }
  // This runs on every path. After a link it drops the temporary name and leaves `out`; after a
  // rename there is nothing left to remove.
  std::filesystem::remove(temporary, ec);
  return s;
}

}  // namespace qunbot::jet
