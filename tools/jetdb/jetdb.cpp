// jetdb: the Jet 4 engine on the command line.
//
//   jetdb tables FILE                   user tables, one a line
//   jetdb count FILE TABLE              live rows of TABLE
//   jetdb dump FILE TABLE [--json]      rows in table order: UTF-8 TSV with a header line, or
//                                       one JSON object a line
//   jetdb create FILE                   a new database with the robot's two empty tables
//   jetdb insert FILE TABLE VALUE...    one row, values in column order ("\N" for null)
//   jetdb delete FILE TABLE COL=VALUE...  rows where every named column equals its value
//
// Arguments and output are UTF-8. An error prints one line on stderr and exits with 1
// (2 for bad usage). Writes honour the database's write lock: one that cannot get it within
// a few seconds (another program is writing) fails with a message and changes nothing.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/value_format.h"

namespace {

using namespace qunbot::jet;

int Fail(const Status& s) {
  std::cerr << "jetdb: " << s.ToString() << "\n";
  return 1;
}

int Usage() {
  std::cerr << "usage: jetdb tables FILE | count FILE TABLE | dump FILE TABLE [--json] | "
               "create FILE | insert FILE TABLE VALUE... | delete FILE TABLE COLUMN=VALUE...\n";
  return 2;
}

std::string TsvField(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

nlohmann::json JsonValue(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull: return nullptr;
    case Value::Kind::kBool:
    case Value::Kind::kInt: return v.integer;
    case Value::Kind::kFloat: return v.number;
    default: return FormatValue(v);
  }
}

int Dump(Database& db, const TableDef& table, bool json) {
  if (!json) {
    for (size_t i = 0; i < table.columns.size(); ++i) {
      std::cout << (i ? "\t" : "") << TsvField(Utf16ToUtf8(table.columns[i].name));
    }
    std::cout << "\n";
  }
  Status s = db.Scan(table, [&](const RowId&, const Row& row) {
    if (json) {
      nlohmann::ordered_json line = nlohmann::ordered_json::object();
      for (size_t i = 0; i < row.size(); ++i) {
        line[Utf16ToUtf8(table.columns[i].name)] = JsonValue(row[i]);
      }
      std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
      for (size_t i = 0; i < row.size(); ++i) {
        std::cout << (i ? "\t" : "") << TsvField(FormatValue(row[i]));
      }
      std::cout << "\n";
    }
    return true;
  });
  std::cout.flush();
  return s.ok() ? 0 : Fail(s);
}

int Run(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  const std::string& command = args[0];
  const std::string& file = args[1];
  if (command == "create") {
    if (args.size() != 2) return Usage();
    Status s = CreateRobotDatabase(file);
    return s.ok() ? 0 : Fail(s);
  }
  bool writes = command == "insert" || command == "delete";
  std::unique_ptr<Database> db;
  if (command == "tables") {
    if (args.size() != 2) return Usage();
    Status s = Database::Open(file, false, &db);
    if (!s.ok()) return Fail(s);
    std::vector<std::u16string> names;
    s = db->UserTables(&names);
    if (!s.ok()) return Fail(s);
    for (const auto& n : names) std::cout << Utf16ToUtf8(n) << "\n";
    return 0;
  }
  if (args.size() < 3) return Usage();
  Status s = Database::Open(file, writes, &db);
  if (!s.ok()) return Fail(s);
  std::u16string tableName = Utf8ToUtf16(args[2]);
  TableDef table;
  s = db->FindTable(tableName, &table);
  if (!s.ok()) return Fail(s);
  if (command == "count") {
    if (args.size() != 3) return Usage();
    uint64_t count = 0;
    s = db->CountRows(table, &count);
    if (!s.ok()) return Fail(s);
    std::cout << count << "\n";
    return 0;
  }
  if (command == "dump") {
    bool json = args.size() == 4 && args[3] == "--json";
    if (args.size() != 3 && !json) return Usage();
    return Dump(*db, table, json);
  }
  if (command == "insert") {
    if (args.size() - 3 > table.columns.size()) {
      return Fail(Status::InvalidArgument("more values than the table has columns"));
    }
    Row row(table.columns.size());
    for (size_t i = 3; i < args.size(); ++i) {
      s = ParseValue(table.columns[i - 3], args[i], &row[i - 3]);
      if (!s.ok()) return Fail(s);
    }
    s = db->Append(tableName, row);
    return s.ok() ? 0 : Fail(s);
  }
  if (command == "delete") {
    std::vector<std::pair<size_t, std::string>> conditions;
    for (size_t i = 3; i < args.size(); ++i) {
      size_t eq = args[i].find('=');
      if (eq == std::string::npos) return Usage();
      std::u16string column = Utf8ToUtf16(args[i].substr(0, eq));
      size_t index = table.columns.size();
      for (size_t c = 0; c < table.columns.size(); ++c) {
        if (table.columns[c].name == column) index = c;
      }
      if (index == table.columns.size()) {
        return Fail(Status::NotFound("no column named \"" + args[i].substr(0, eq) + "\""));
      }
      conditions.emplace_back(index, args[i].substr(eq + 1));
    }
    if (conditions.empty()) return Usage();
    // The rows are chosen and deleted under one write lock: no other writer comes between.
    FileLockGuard lock;
    s = db->HoldLock(LockKind::kExclusive, &lock);
    if (!s.ok()) return Fail(s);
    std::vector<RowId> doomed;
    s = db->Scan(table, [&](const RowId& id, const Row& row) {
      for (const auto& [index, value] : conditions) {
        if (FormatValue(row[index]) != value) return true;
      }
      doomed.push_back(id);
      return true;
    });
    if (s.ok()) s = db->Delete(tableName, doomed);
    if (!s.ok()) return Fail(s);
    std::cout << doomed.size() << "\n";
    return 0;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return Run(args);
}
