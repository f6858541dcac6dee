// The engine's own walk of every index of a file, checked entry by entry against the rows: each
// entry points at a live row of its table, its key is the key the encoder makes from that row,
// entries rise strictly (key, then row pointer), and every live row has exactly one entry. The
// tree itself is checked too: every intermediate entry (and the tail) leads to a child whose last
// entry it carries, leaves all stand at one depth and are linked both ways in tree order,
// intermediate pages are linked among the children of one parent, and the index's page map
// holds exactly the pages of its tree.
//
// Test-only; reports each fault with ADD_FAILURE naming the file, table, index and row, except
// keys that differ from the encoder's, which it lists for the caller to judge.
#ifndef QUNBOT_TESTS_STORAGE_INDEX_CHECK_H_
#define QUNBOT_TESTS_STORAGE_INDEX_CHECK_H_

#include <filesystem>
#include <string>
#include <vector>

#include "storage/jet/database.h"

namespace qunbot::storage_test {

struct IndexReport {
  std::vector<std::string> entries;     // "table#index key-in-hex slot" per entry, in index order
  size_t keys = 0;                      // entries checked against their rows
  size_t textKeys = 0;                  // of which with a non-null text column
  size_t nonAsciiTextKeys = 0;          // of which with a character past U+007F
  bool cjkTextKey = false;              // a key with a CJK ideograph was among them
  std::vector<std::string> mismatches;  // entries whose key is not the encoder's
  std::vector<std::string> unchecked;   // "table#index: reason" for indexes the encoder cannot key
  size_t depth = 0;                     // levels of the deepest index
  size_t pages = 0;                     // index pages of all indexes
};

// `systemTablesOnly`: the four catalog tables every database has.
IndexReport CheckIndexes(const std::filesystem::path& file, bool systemTablesOnly = false);

// The rows whose entry in physical index `index` has key `key`, found as an outside reader seeks
// a key, without the engine's tree code: from the root, on each intermediate page the first
// child whose entry's key (its last entry's) is not below `key` (comparing keys only, row
// pointers aside), else the tail; then along the leaves while the key holds.
std::vector<jet::RowId> SeekKey(jet::Database& db, const jet::TableDef& table, size_t index,
                                const std::string& key);

}  // namespace qunbot::storage_test

#endif  // QUNBOT_TESTS_STORAGE_INDEX_CHECK_H_
