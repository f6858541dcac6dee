#include "tests/storage/index_check.h"

#include <gtest/gtest.h>

#include <map>

#include "storage/jet/database.h"
#include "storage/jet/index_key.h"
#include "storage/jet/text_codec.h"

namespace qunbot::storage_test {
namespace {

using namespace jet;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {kDigits[c >> 4], kDigits[c & 15]};
  return out;
}

bool IsSystemTable(const std::u16string& name) {
  return name == u"MSysObjects" || name == u"MSysACEs" || name == u"MSysQueries" ||
         name == u"MSysRelationships";
}

}  // namespace

IndexReport CheckIndexes(const std::filesystem::path& file, bool systemTablesOnly) {
  IndexReport report;
  std::unique_ptr<Database> db;
  Status s = Database::Open(file, false, &db);
  if (!s.ok()) {
    ADD_FAILURE() << file << ": " << s.ToString();
    return report;
  }
  std::vector<CatalogEntry> catalog;
  EXPECT_TRUE(db->Catalog(&catalog).ok()) << file;
  for (const CatalogEntry& object : catalog) {
    if (object.type != 1 || (systemTablesOnly && !IsSystemTable(object.name))) continue;
    TableDef t;
    if (!db->FindTable(object.name, &t).ok()) continue;  // linked tables have no definition here
    std::map<std::pair<uint32_t, uint16_t>, Row> rows;
    EXPECT_TRUE(db->Scan(t, [&](const RowId& id, const Row& r) {
                  rows.emplace(std::make_pair(id.page, id.slot), r);
                  return true;
                }).ok()) << file;
    for (size_t i = 0; i < t.realIndexes.size(); ++i) {
      const RealIndex& index = t.realIndexes[i];
      const std::string where = file.filename().string() + "/" + Utf16ToUtf8(object.name) + "#" +
                                std::to_string(i);
      Status can = CanMakeKeys(t, index);
      if (!can.ok()) {
        report.unchecked.push_back(where + ": " + can.message());
        continue;
      }
      std::vector<IndexEntry> entries;
      s = db->IndexEntries(t, i, &entries);
      if (!s.ok()) {
        ADD_FAILURE() << where << ": " << s.ToString();
        continue;
      }
      EXPECT_EQ(entries.size(), rows.size()) << where << ": one entry per live row";
      std::map<std::pair<uint32_t, uint16_t>, int> seen;
      const IndexEntry* previous = nullptr;
      for (const IndexEntry& e : entries) {
        auto row = rows.find({e.row.page, e.row.slot});
        if (row == rows.end()) {
          ADD_FAILURE() << where << ": entry for no live row (page " << e.row.page << " slot "
                        << e.row.slot << ")";
          continue;
        }
        EXPECT_EQ(++seen[row->first], 1) << where << ": two entries for one row";
        if (previous != nullptr) {
          bool rises = previous->key < e.key ||
                       (previous->key == e.key && (previous->row.page < e.row.page ||
                                                   (previous->row.page == e.row.page &&
                                                    previous->row.slot < e.row.slot)));
          EXPECT_TRUE(rises) << where << ": entries out of order at " << Hex(e.key);
        }
        previous = &e;
        std::string key;
        s = IndexKey(t, index, row->second, &key);
        EXPECT_TRUE(s.ok()) << where << ": " << s.ToString();
        if (key != e.key) {
          report.mismatches.push_back(where + " page " + std::to_string(e.row.page) + " slot " +
                                      std::to_string(e.row.slot) + ": ours " + Hex(key) +
                                      ", the file's " + Hex(e.key));
        }
        ++report.keys;
        bool text = false, nonAscii = false;
        for (const RealIndex::KeyColumn& k : index.columns) {
          for (size_t c = 0; c < t.columns.size(); ++c) {
            const Value& v = row->second[c];
            if (t.columns[c].number != k.number || v.kind != Value::Kind::kText) continue;
            text = true;
            for (char16_t u : v.text) {
              nonAscii = nonAscii || u > 0x7F;
              report.cjkTextKey = report.cjkTextKey || (u >= 0x4E00 && u <= 0x9FFF);
            }
          }
        }
        report.textKeys += text;
        report.nonAsciiTextKeys += nonAscii;
        report.entries.push_back(Utf16ToUtf8(object.name) + "#" + std::to_string(i) + " " +
                                 Hex(e.key) + " slot " + std::to_string(e.row.slot));
      }
    }
  }
  return report;
}

}  // namespace qunbot::storage_test
