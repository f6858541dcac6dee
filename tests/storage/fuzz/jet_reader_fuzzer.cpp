// libFuzzer target for the Jet 4 engine: the input is a whole .mdb image, opened in memory (no
// file, no flush). The engine reads the catalog and walks every table and index, checks the whole
// file, then appends 1 to 16 rows to the first two user tables, deletes every other row, walks
// them again and checks the file again; whatever the bytes, every call must return a Status and
// never read or write outside the image, crash or hang.
#include <cstdint>
#include <string>

#include "storage/jet/database.h"
#include "storage/jet/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qunbot::jet;
  DecodeJetText({data, size < 512 ? size : 512});  // the text decoder on raw bytes too
  const std::string image(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<Database> db;
  if (!Database::OpenBytes(image, false, &db).ok()) return 0;
  std::vector<CatalogEntry> entries;
  db->Catalog(&entries);
  size_t walked = 0;
  for (const CatalogEntry& e : entries) {
    if (e.type != 1 || ++walked > 16) continue;
    TableDef table;
    if (!db->FindTable(e.name, &table).ok()) continue;
    uint64_t count = 0;
    db->CountRows(table, &count);
    db->Scan(table, [](const RowId&, const Row&) { return true; });
    std::vector<IndexEntry> index;
    for (size_t i = 0; i < table.realIndexes.size() && i < 4; ++i) db->IndexEntries(table, i, &index);
  }
  std::vector<std::string> faults;
  db->Check(&faults);
  // Opening for writing repairs counts and, for a table whose count is off, rebuilds its indexes.
  if (!Database::OpenBytes(image, true, &db).ok()) return 0;
  std::vector<std::u16string> tables;
  if (!db->UserTables(&tables).ok() || tables.empty()) return 0;
  // Appends that keep index pages filling and splitting, then deletes that empty them; how many
  // the input's last byte says (1 to 16), so that most inputs stay quick.
  const int appends = 1 + data[size - 1] % 16;
  for (size_t t = 0; t < tables.size() && t < 2; ++t) {
    TableDef table;
    if (!db->FindTable(tables[t], &table).ok()) continue;
    for (int n = 0; n < appends; ++n) {
      Row row(table.columns.size());
      for (size_t i = 0; i < row.size(); ++i) {
        if (table.columns[i].type == kText) row[i] = Value::Text(std::u16string(1 + n % 7, u'x' + n % 3));
        if (table.columns[i].type == kLong || table.columns[i].type == kInt) row[i] = Value::Int(n * 37 % 11);
      }
      db->Append(tables[t], row);
    }
    std::vector<RowId> ids;
    db->Scan(table, [&](const RowId& id, const Row&) {
      ids.push_back(id);
      return ids.size() < 64;
    });
    for (size_t i = 0; i < ids.size(); i += 2) db->Delete(tables[t], {ids[i]});
    db->Scan(table, [](const RowId&, const Row&) { return true; });
    std::vector<IndexEntry> index;
    for (size_t i = 0; i < table.realIndexes.size() && i < 4; ++i) db->IndexEntries(table, i, &index);
  }
  db->Check(&faults);
  return 0;
}
