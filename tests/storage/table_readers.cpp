/*
 * Reads a table's rows through three readers so tests can compare them: the engine's own scan with
 * each value rendered by FormatValue, the mdb-reader dump read one JSON line per table, and
 * mdb-export run with control-character separators and split back into fields. AsMdbExportShows
 * turns expected UTF-8 into what mdb-export prints, so one set of expected rows serves both
 * outside readers.
 */
#include "tests/storage/table_readers.h"

#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "storage/jet/database.h"
#include "storage/jet/value_format.h"
#include "tests/storage/test_support.h"

namespace qunbot::storage_test {

Rows ReadAll(const std::filesystem::path& file, const std::u16string& table) {
  Rows rows;
  std::unique_ptr<jet::Database> db;
  EXPECT_TRUE(jet::Database::Open(file, false, &db).ok());
  // A failed open was already reported by the EXPECT above; the empty rows returned then make the
  // caller's comparison fail as well.
  if (!db) return rows;
  jet::TableDef def;
  EXPECT_TRUE(db->FindTable(table, &def).ok());
  db->Scan(def, [&](const jet::RowId&, const jet::Row& r) {
    std::vector<std::string> texts;
    for (const jet::Value& v : r) texts.push_back(jet::FormatValue(v));
    rows.push_back(texts);
    return true;
  });
  return rows;
}

Rows ReadWithMdbReader(const std::filesystem::path& file, const std::string& table) {
  Rows rows;
  auto out = MdbReaderDump(file);
  EXPECT_EQ(out.exitCode, 0) << file;
  std::istringstream lines(out.out);
  std::string line;
  while (std::getline(lines, line)) {
    auto json = nlohmann::json::parse(line);
    if (json["table"] != table) continue;
    for (const auto& r : json["rows"]) {
      std::vector<std::string> texts;
      // A JSON null becomes "", a string its own text, and any other value (a number, a boolean)
      // its JSON text, so 3 gives "3".
      for (const auto& v : r) texts.push_back(v.is_null() ? "" : v.is_string() ? v.get<std::string>() : v.dump());
      rows.push_back(texts);
    }
  }
  return rows;
}

std::string AsMdbExportShows(const std::string& utf8) {
  std::string shown;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xF8) == 0xF0) {
      shown += "??";
      i += 3;
    } else {
      shown += utf8[i];
    }
  }
  return shown;
}

Rows AsMdbExportShows(Rows rows) {
  for (auto& row : rows) {
    for (std::string& value : row) value = AsMdbExportShows(value);
  }
  return rows;
}

Rows ReadWithMdbExport(const std::filesystem::path& file, const std::string& table) {
  // Unit and record separators keep quotes, commas and line breaks in values apart.
  auto out = RunProgram({"mdb-export", "-H", "-Q", "-d", "\x1f", "-R", "\x1e", file.string(), table});
  EXPECT_EQ(out.exitCode, 0);
  Rows rows;
  std::istringstream records(out.out);
  std::string record, field;
  while (std::getline(records, record, '\x1e')) {
    std::vector<std::string> fields;
    std::istringstream f(record);
    while (std::getline(f, field, '\x1f')) fields.push_back(field);
    // getline drops an empty last field, so a record ending in the separator, such as "a\x1f",
    // would give {"a"}; the empty value is added back to give {"a", ""}.
    if (!record.empty() && record.back() == '\x1f') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

}  // namespace qunbot::storage_test
