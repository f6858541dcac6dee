// libFuzzer target for the Jet 4 engine: the input is a whole .mdb image, opened in memory (no
// file, no flush). The engine reads the catalog and walks every table and index, then appends a
// row to the first user table, deletes its first row and walks it again; whatever the bytes,
// every call must return a Status and never read or write outside the image, crash or hang.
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
  if (!Database::OpenBytes(image, true, &db).ok()) return 0;
  std::vector<std::u16string> tables;
  if (!db->UserTables(&tables).ok() || tables.empty()) return 0;
  TableDef table;
  if (!db->FindTable(tables[0], &table).ok()) return 0;
  Row row(table.columns.size());
  for (size_t i = 0; i < row.size(); ++i) {
    if (table.columns[i].type == kText) row[i] = Value::Text(u"x");
  }
  db->Append(tables[0], row);
  std::vector<RowId> first;
  db->Scan(table, [&](const RowId& id, const Row&) {
    first.push_back(id);
    return false;
  });
  db->Delete(tables[0], first);
  db->Scan(table, [](const RowId&, const Row&) { return true; });
  return 0;
}
