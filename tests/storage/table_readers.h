// The rows of a table as each reader sees them: the engine, mdb-export and mdb-reader, every
// value as plain text (nulls empty), rows in table order.
//
// Test-only; failures to run a reader are reported with EXPECT and give no rows.
#ifndef QUNBOT_TESTS_STORAGE_TABLE_READERS_H_
#define QUNBOT_TESTS_STORAGE_TABLE_READERS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace qunbot::storage_test {

using Rows = std::vector<std::vector<std::string>>;

// The engine's rows of `table`, values in their plain renderings.
Rows ReadAll(const std::filesystem::path& file, const std::u16string& table);
// mdb-export's rows of `table` (UTF-8 name).
Rows ReadWithMdbExport(const std::filesystem::path& file, const std::string& table);
// A UTF-8 text as mdb-export shows a stored value that holds it: mdbtools reads stored text as
// UCS-2, so each half of a surrogate pair (a character beyond the BMP) is a "?".
std::string AsMdbExportShows(const std::string& utf8);
Rows AsMdbExportShows(Rows rows);
// mdb-reader's rows of `table` (UTF-8 name).
Rows ReadWithMdbReader(const std::filesystem::path& file, const std::string& table);

}  // namespace qunbot::storage_test

#endif  // QUNBOT_TESTS_STORAGE_TABLE_READERS_H_
