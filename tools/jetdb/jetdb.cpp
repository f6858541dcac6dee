// jetdb: the Jet 4 engine on the command line.
//
//   jetdb tables FILE                        user tables, one a line
//   jetdb count FILE TABLE                   live rows of TABLE
//   jetdb dump FILE TABLE [--json] [COL...]  rows in table order (only the columns named, when
//                                            some are): UTF-8 TSV with a header line, or one JSON
//                                            object a line
//   jetdb create FILE                        a new database with the robot's two empty tables
//   jetdb insert FILE TABLE VALUE...         one row, values in column order
//   jetdb insert FILE TABLE COL=VALUE...     one row by column names (others get their defaults)
//   jetdb insert FILE TABLE --tsv            rows from standard input, in dump's TSV form
//   jetdb delete FILE TABLE COL=VALUE...     rows where every named column equals its value
//   jetdb check FILE                         every table, index and page map; the faults found
//   jetdb compact FILE [OUT]                 a compacted copy at OUT, or in FILE's place
//
// Values are taken as dump prints them: "\N" is null, \t \n \r \\ stand for tab, line feed,
// carriage return and backslash, dates as "YYYY-MM-DD HH:MM:SS", binary as hex (see
// storage/jet/value_format.h). Insert arguments are by name when every one is COL=VALUE with a
// column of the table; otherwise by position.
//
// Arguments and output are UTF-8. An error prints one line on stderr and exits with 1 (2 for bad
// usage); check prints one line per fault and exits with 1 when there is any. Writes honour the
// database's write lock: one that cannot get it within a few seconds (another program is
// writing) fails with a message and changes nothing. Dump and count take no lock.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "storage/jet/compact.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/row_cursor.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/value_format.h"

namespace {

using namespace qunbot::jet;

int Fail(const Status& s) {
  std::cerr << "jetdb: " << s.ToString() << "\n";
  return 1;
}

int Usage() {
  std::cerr
      << "usage: jetdb tables FILE | count FILE TABLE | dump FILE TABLE [--json] [COLUMN...] | "
         "create FILE | insert FILE TABLE (VALUE... | COLUMN=VALUE... | --tsv) | "
         "delete FILE TABLE COLUMN=VALUE... | check FILE | compact FILE [OUT]\n";
  return 2;
}

// The position of the column named `name` (UTF-8) in `table`; NotFound naming it otherwise.
Status ColumnIndex(const TableDef& table, const std::string& name, size_t* index) {
  const std::u16string wanted = Utf8ToUtf16(name);
  for (size_t c = 0; c < table.columns.size(); ++c) {
    if (table.columns[c].name == wanted) {
      *index = c;
      return Status::Ok();
    }
  }
  return Status::NotFound("no column named \"" + name + "\"");
}

nlohmann::json JsonValue(const Column& c, const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull:
      return nullptr;
    case Value::Kind::kBool:
    case Value::Kind::kInt:
      return v.integer;
    case Value::Kind::kMoney:
    case Value::Kind::kFloat:
      return NumberOf(v);
    default:
      return FormatValue(c, v);
  }
}

// Writes out in pieces of a megabyte: stdio's own buffering is left out of the loop.
class Output {
 public:
  ~Output() { Flush(); }
  std::string& buffer() { return buffer_; }
  void MaybeFlush() {
    if (buffer_.size() >= (1 << 20)) Flush();
  }
  void Flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
  }

 private:
  std::string buffer_;
};

// One TSV field: a text column straight from its stored bytes, others through their value text.
void AppendTsvField(Database& db, const Column& c, const RowFields& fields, Value* scratch,
                    std::string* out) {
  ByteSpan data;
  bool present = false;
  const size_t start = out->size();
  if (c.type == kText && fields.Find(c, &data, &present)) {
    if (!present) {
      *out += "\\N";
      return;
    }
    AppendJetTextAsUtf8(data, out);
  } else {
    if (!db.DecodeValue(c, fields, scratch).ok() || scratch->IsNull()) {
      *out += "\\N";
      return;
    }
    *out += FormatValue(c, *scratch);
  }
  // Most values need no escape; those that do are written again.
  if (out->find_first_of("\t\n\r\\", start) != std::string::npos) {
    const std::string raw = out->substr(start);
    out->resize(start);
    *out += EscapeTsvField(raw);
  }
}

int Dump(Database& db, const TableDef& table, bool json, const std::vector<std::string>& names) {
  std::vector<size_t> columns;
  for (const std::string& name : names) {
    size_t index = 0;
    Status s = ColumnIndex(table, name, &index);
    if (!s.ok()) return Fail(s);
    columns.push_back(index);
  }
  if (names.empty()) {
    for (size_t c = 0; c < table.columns.size(); ++c) columns.push_back(c);
  }
  Output output;
  std::string& out = output.buffer();
  if (!json) {
    for (size_t k = 0; k < columns.size(); ++k) {
      out += (k ? "\t" : "") + EscapeTsvField(Utf16ToUtf8(table.columns[columns[k]].name));
    }
    out += "\n";
  }
  RowCursor rows(db, table);
  RowFields fields;
  Value value;
  while (rows.Next()) {
    Status s = fields.Parse(table, rows.row());
    if (!s.ok()) {
      output.Flush();
      return Fail(Status::Corruption(PagePrefix(rows.id().page) + s.message()));
    }
    if (json) {
      nlohmann::ordered_json line = nlohmann::ordered_json::object();
      for (size_t c : columns) {
        s = db.DecodeValue(table.columns[c], fields, &value);
        line[Utf16ToUtf8(table.columns[c].name)] =
            s.ok() ? JsonValue(table.columns[c], value) : nullptr;
      }
      out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
      for (size_t k = 0; k < columns.size(); ++k) {
        if (k) out += '\t';
        AppendTsvField(db, table.columns[columns[k]], fields, &value, &out);
      }
    }
    out += '\n';
    output.MaybeFlush();
  }
  output.Flush();
  std::fflush(stdout);
  return rows.status().ok() ? 0 : Fail(rows.status());
}

// Splits a TSV line into its fields, undoing the escapes; `nulls` marks the \N fields.
std::vector<std::string> TsvFields(const std::string& line, std::vector<bool>* nulls) {
  std::vector<std::string> fields;
  nulls->clear();
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    bool null = false;
    fields.push_back(UnescapeTsvField(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start), &null));
    nulls->push_back(null);
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A row by column names from TSV texts (a null where `nulls` says).
Status NamedRow(const TableDef& table, const std::vector<size_t>& columns,
                const std::vector<std::string>& texts, const std::vector<bool>& nulls,
                Database::NamedValues* row) {
  row->clear();
  if (texts.size() != columns.size()) {
    return Status::InvalidArgument(std::to_string(texts.size()) + " values for " +
                                   std::to_string(columns.size()) + " columns");
  }
  for (size_t k = 0; k < columns.size(); ++k) {
    const Column& c = table.columns[columns[k]];
    Value v;
    if (!nulls[k]) {
      Status s = ParseValue(c, texts[k], &v);
      if (!s.ok()) return s;
    }
    row->emplace_back(c.name, std::move(v));
  }
  return Status::Ok();
}

// Rows from standard input: a header line of column names, then one row a line. They are flushed
// once, after the last.
int InsertTsv(Database& db, const std::u16string& name, const TableDef& table) {
  std::string line;
  std::vector<bool> nulls;
  if (!std::getline(std::cin, line))
    return Fail(Status::InvalidArgument("no header line on standard input"));
  std::vector<size_t> columns;
  for (const std::string& column : TsvFields(line, &nulls)) {
    size_t index = 0;
    Status s = ColumnIndex(table, column, &index);
    if (!s.ok()) return Fail(s);
    columns.push_back(index);
  }
  db.SetFlushEachWrite(false);
  Database::NamedValues row;
  for (size_t number = 2; std::getline(std::cin, line); ++number) {
    Status s = NamedRow(table, columns, TsvFields(line, &nulls), nulls, &row);
    if (s.ok()) s = db.AppendNamed(name, row);
    if (!s.ok()) {
      db.Flush();
      if (s.code() == Status::Code::kInvalidArgument)
        s = Status::InvalidArgument("line " + std::to_string(number) + ": " + s.message());
      return Fail(s);
    }
  }
  Status s = db.Flush();
  return s.ok() ? 0 : Fail(s);
}

int Insert(Database& db, const std::u16string& name, const TableDef& table,
           const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--tsv") return InsertTsv(db, name, table);
  std::vector<bool> nulls;
  std::vector<std::string> texts;
  for (const std::string& a : args) {
    bool null = false;
    texts.push_back(UnescapeTsvField(a, &null));
    nulls.push_back(null);
  }
  // By name when every argument is COLUMN=VALUE with a column of the table.
  std::vector<size_t> named;
  std::vector<std::string> values;
  std::vector<bool> namedNulls;
  for (const std::string& a : args) {
    const size_t eq = a.find('=');
    size_t index = 0;
    if (eq == std::string::npos || !ColumnIndex(table, a.substr(0, eq), &index).ok()) break;
    named.push_back(index);
    bool null = false;
    values.push_back(UnescapeTsvField(a.substr(eq + 1), &null));
    namedNulls.push_back(null);
  }
  if (!args.empty() && named.size() == args.size()) {
    Database::NamedValues row;
    Status s = NamedRow(table, named, values, namedNulls, &row);
    if (s.ok()) s = db.AppendNamed(name, row);
    return s.ok() ? 0 : Fail(s);
  }
  if (args.size() > table.columns.size())
    return Fail(Status::InvalidArgument("more values than the table has columns"));
  Row row(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    Status s = nulls[i] ? Status::Ok() : ParseValue(table.columns[i], texts[i], &row[i]);
    if (!s.ok()) return Fail(s);
  }
  Status s = db.Append(name, row);
  return s.ok() ? 0 : Fail(s);
}

int DeleteWhere(Database& db, const std::u16string& name, const TableDef& table,
                const std::vector<std::string>& args) {
  std::vector<std::pair<size_t, std::string>> conditions;  // column, value text
  std::vector<bool> nullWanted;
  for (const std::string& a : args) {
    const size_t eq = a.find('=');
    if (eq == std::string::npos) return Usage();
    size_t index = 0;
    Status s = ColumnIndex(table, a.substr(0, eq), &index);
    if (!s.ok()) return Fail(s);
    bool null = false;
    conditions.emplace_back(index, UnescapeTsvField(a.substr(eq + 1), &null));
    nullWanted.push_back(null);
  }
  if (conditions.empty()) return Usage();
  // The rows are chosen and deleted under one write lock: no other writer comes between.
  FileLockGuard lock;
  Status s = db.HoldLock(LockKind::kExclusive, &lock);
  if (!s.ok()) return Fail(s);
  std::vector<RowId> doomed;
  s = db.Scan(table, [&](const RowId& id, const Row& row) {
    for (size_t k = 0; k < conditions.size(); ++k) {
      const auto& [index, value] = conditions[k];
      const bool match = nullWanted[k] ? row[index].IsNull()
                                       : !row[index].IsNull() &&
                                             FormatValue(table.columns[index], row[index]) == value;
      if (!match) return true;
    }
    doomed.push_back(id);
    return true;
  });
  if (s.ok()) s = db.Delete(name, doomed);
  if (!s.ok()) return Fail(s);
  std::cout << doomed.size() << "\n";
  return 0;
}

int Check(const std::string& file) {
  std::unique_ptr<Database> db;
  Status s = Database::Open(file, false, &db);
  if (!s.ok()) {
    std::cout << s.ToString() << "\n";
    return 1;
  }
  std::vector<std::string> faults;
  s = db->Check(&faults);
  for (const std::string& fault : faults) std::cout << fault << "\n";
  if (!s.ok()) return Fail(s);
  if (faults.empty()) std::cout << "ok\n";
  return faults.empty() ? 0 : 1;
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
  if (command == "check") return args.size() == 2 ? Check(file) : Usage();
  if (command == "compact") {
    if (args.size() > 3) return Usage();
    Status s = CompactDatabase(file, args.size() == 3 ? args[2] : std::string());
    return s.ok() ? 0 : Fail(s);
  }
  const bool writes = command == "insert" || command == "delete";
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
  if (args.size() < 3 || (command != "count" && command != "dump" && !writes)) return Usage();
  Status s = Database::Open(file, writes, &db);
  if (!s.ok()) return Fail(s);
  const std::u16string tableName = Utf8ToUtf16(args[2]);
  TableDef table;
  s = db->FindTable(tableName, &table);
  if (!s.ok()) return Fail(s);
  const std::vector<std::string> rest(args.begin() + 3, args.end());
  if (command == "count") {
    if (!rest.empty()) return Usage();
    uint64_t count = 0;
    s = db->CountRows(table, &count);
    if (!s.ok()) return Fail(s);
    std::cout << count << "\n";
    return 0;
  }
  if (command == "dump") {
    std::vector<std::string> columns;
    bool json = false;
    for (const std::string& a : rest) {
      if (a == "--json") {
        json = true;
      } else if (a.rfind("--", 0) == 0) {
        return Usage();
      } else {
        columns.push_back(a);
      }
    }
    return Dump(*db, table, json, columns);
  }
  if (command == "insert") return Insert(*db, tableName, table, rest);
  return DeleteWhere(*db, tableName, table, rest);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return Run(args);
}
