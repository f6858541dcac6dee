// CompactDatabase: Access's "compact": a copy of a database without its free pages and dead
// rows, its indexes laid out afresh, checked before it replaces anything.
//
// Any thread; one call at a time per file. The copy is written beside its target under a
// temporary name and flushed, then opened and checked: the file's checks (Database::Check) find
// no fault, and every table holds the same rows as the original, in the same order, with the same
// values. Only then is it renamed to `out`, or over `file` itself when `out` is empty. While it
// works it holds `file`'s exclusive lock, so no writer changes the original meanwhile; a program
// that has `file` open finds the compacted file under its name at its next lock and opens it.
// An existing `out` is never replaced. On any failure nothing but the temporary copy (removed
// again) was written, and the Status says what went wrong. Layout: docs/jet4-format.md,
// "Compacting".
#ifndef QUNBOT_STORAGE_JET_COMPACT_H_
#define QUNBOT_STORAGE_JET_COMPACT_H_

#include <filesystem>

#include "storage/jet/status.h"

namespace qunbot::jet {

Status CompactDatabase(const std::filesystem::path& file, const std::filesystem::path& out);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_COMPACT_H_
