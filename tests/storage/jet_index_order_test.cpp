// Text indexes in Jet's order for every class of character of the General sort order: random
// texts drawn from each class (upper and lower case, full and half width, accented, ignored,
// unprintable, combining, kana, CJK, characters beyond the BMP), many of them equal but for case,
// width or ignored characters (so their keys are equal, or differ only in the extra bytes), are
// inserted into an Access-made table whose only index is a 255-character text column and into a
// table with a two-column text index; some are deleted, more inserted. After each phase every
// live row is found by its key, by the engine's lookup and by a reader's seek that compares keys
// only, with exactly the rows whose values make that key; the whole file passes its check; and
// mdbtools and mdb-reader read the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "storage/jet/database.h"
#include "storage/jet/index_key.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/value_format.h"
#include "tests/storage/index_check.h"
#include "tests/storage/table_readers.h"
#include "tests/storage/test_support.h"

namespace qunbot::jet {
namespace {

using storage_test::FixtureDir;
using storage_test::TempDir;

// The code units of each kind of the General legacy tables (the fixtures' copy of them).
std::map<char, std::vector<char16_t>> UnitsByKind() {
  std::map<char, std::vector<char16_t>> kinds;
  const auto dir = FixtureDir() / "index-codes";
  std::ifstream basic(dir / "index_codes_genleg.txt"), extended(dir / "index_codes_ext_genleg.txt");
  std::string line;
  for (uint32_t unit = 0; unit < 0x10000; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    if (!std::getline(unit < 0x100 ? basic : extended, line) || line.empty()) break;
    kinds[line[0]].push_back(static_cast<char16_t>(unit));
  }
  return kinds;
}

// Random texts from few characters of each class, so that many are equal but for case, width,
// accents or characters the order ignores.
class TextMaker {
 public:
  explicit TextMaker(std::map<char, std::vector<char16_t>> kinds) : kinds_(std::move(kinds)) {
    auto some = [&](char kind, size_t n) {
      std::vector<char16_t> chosen;
      for (size_t i = 0; i < n && !kinds_[kind].empty(); ++i)
        chosen.push_back(kinds_[kind][(i * 7919) % kinds_[kind].size()]);
      return chosen;
    };
    classes_ = {
        {u'a', u'b', u'A', u'B'},                    // upper and lower case
        {u'ａ', u'ｂ', u'Ａ', u'Ｂ', u'a', u'B'},    // full and half width
        some('I', 24),                               // accented (international)
        some('X', 12),                               // ignored
        some('P', 8),                                // combining (unprintable, extended)
        some('Z', 12),                               // kana (international, extended)
        {u'一', u'丁', u'中', u'国', u'人', u'字'},  // CJK
        {u'-', u'\'', u'\x01', u'\x07', u'\x1c'},    // unprintable
        {u' ', u'0', u'9', u'.', u'_'},              // blanks, digits, punctuation
    };
    // Unprintable and ignored units also from anywhere in their tables.
    for (char16_t u : some('U', 20)) {
      if (u != 0x1E && u != 0x1F) classes_[7].push_back(u);  // the readers' field separators aside
    }
    for (char16_t& u : classes_[3]) {
      if (u == 0) u = 0xFEFF;
    }
  }

  // At most 255 units (the column's length). Half the texts are one to three letters in any case
  // and width, now and then with an ignored character or a trailing blank: their keys collide.
  std::u16string Make(std::mt19937& random) {
    std::u16string text;
    if (random() % 2) {
      for (size_t n = 1 + random() % 3; n > 0; --n) text += classes_[random() % 2][random() % 4];
      if (random() % 4 == 0)
        text.insert(random() % text.size(), 1, classes_[3][random() % classes_[3].size()]);
      if (random() % 4 == 0) text += u' ';
      return text;
    }
    const size_t length = random() % 20 == 0 ? 200 + random() % 50 : 1 + random() % 6;
    while (text.size() < length) {
      const size_t k = random() % (classes_.size() + 1);
      if (k == classes_.size()) {  // beyond the BMP: a surrogate pair
        const char32_t c = random() % 2 ? 0x1F600 + random() % 16 : 0x20000 + random() % 16;
        text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        text += classes_[k][random() % classes_[k].size()];
      }
    }
    if (!StoredTextReadsBack(text))
      text[0] = u'x';  // a text no Jet file can hold (see text_codec.h)
    return text;
  }

 private:
  std::map<char, std::vector<char16_t>> kinds_;
  std::vector<std::vector<char16_t>> classes_;
};

// Every live row found by its key in every index, by both ways of looking, with exactly the rows
// whose values make that key; the file's check clean; the readers' rows the engine's.
void CheckLookups(const std::filesystem::path& file, const std::u16string& name,
                  const std::string& phase) {
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(file, false, &db).ok()) << phase;
  std::vector<std::string> faults;
  ASSERT_TRUE(db->Check(&faults).ok());
  EXPECT_TRUE(faults.empty()) << phase << ": " << ::testing::PrintToString(faults);
  TableDef t;
  ASSERT_TRUE(db->FindTable(name, &t).ok());
  std::map<RowId, Row> rows;
  ASSERT_TRUE(db->Scan(t, [&](const RowId& id, const Row& r) {
                  rows.emplace(id, r);
                  return true;
                }).ok());
  for (size_t i = 0; i < t.realIndexes.size(); ++i) {
    std::map<std::string, std::vector<RowId>> byKey;  // the rows of each key, in row order
    for (const auto& [id, row] : rows) {
      std::string key;
      ASSERT_TRUE(IndexKey(t, t.realIndexes[i], row, &key).ok());
      byKey[key].push_back(id);
    }
    size_t equalKeys = 0;
    size_t first = 0;
    for (size_t c = 0; c < t.columns.size(); ++c) {
      if (t.columns[c].number == t.realIndexes[i].columns[0].number) first = c;
    }
    for (const auto& [key, ids] : byKey) {
      std::vector<RowId> found;
      ASSERT_TRUE(db->FindByKey(t, i, rows.at(ids.front()), &found).ok());
      EXPECT_EQ(found, ids) << phase << ": index " << i << ", the engine's lookup";
      EXPECT_EQ(storage_test::SeekKey(*db, t, i, key), ids)
          << phase << ": index " << i << ", a reader's seek";
      std::set<std::u16string> values;  // the texts of the key's columns
      for (const RowId& id : ids) {
        std::u16string texts;
        for (const RealIndex::KeyColumn& k : t.realIndexes[i].columns) {
          for (size_t c = 0; c < t.columns.size(); ++c) {
            if (t.columns[c].number == k.number) texts += rows.at(id)[c].text + u'\t';
          }
        }
        values.insert(texts);
      }
      equalKeys += values.size() > 1;
    }
    if (t.columns[first].type == kText) {
      EXPECT_GT(equalKeys, 10u)
          << phase << ": keys shared by texts that differ (case, width, ignored characters)";
    }
  }
  // The readers: the same rows (as sets: moved rows aside, table order is checked above).
  std::vector<std::vector<std::string>> ours;
  for (const auto& [id, row] : rows) {
    std::vector<std::string> texts;
    for (const Value& v : row) texts.push_back(FormatValue(v));
    ours.push_back(texts);
  }
  auto sorted = [](storage_test::Rows r) {
    std::sort(r.begin(), r.end());
    return r;
  };
  const std::string table = Utf16ToUtf8(name);
  EXPECT_EQ(sorted(storage_test::ReadWithMdbExport(file, table)),
            sorted(storage_test::AsMdbExportShows(ours)))
      << phase;
  if (storage_test::HaveMdbReader()) {
    EXPECT_EQ(sorted(storage_test::ReadWithMdbReader(file, table)), sorted(ours)) << phase;
  }
}

TEST(JetIndexOrder, EveryTextClassIsFoundByItsKey) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  TextMaker texts(UnitsByKind());
  TempDir dir;
  struct Target {
    std::filesystem::path file;
    std::u16string table;
    std::vector<std::u16string> columns;  // the text columns filled
  };
  const Target access{dir / "unicode.mdb", u"Table", {u"Unicode"}};
  std::filesystem::copy_file(FixtureDir() / "testUnicodeCompV2003.mdb", access.file);
  const Target ours{dir / "pairs.mdb", u"对", {u"甲", u"乙"}};
  ASSERT_TRUE(
      CreateDatabase(ours.file,
                     {{u"对", {u"甲", u"乙"}, {{u"按甲", {u"甲"}}, {u"按甲乙", {u"甲", u"乙"}}}}})
          .ok());
  std::mt19937 random(2024);
  for (const Target& target : {access, ours}) {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(target.file, true, &db).ok());
    db->SetFlushEachWrite(false);
    // Access's own rows that hold the readers' field separators leave first.
    TableDef t;
    ASSERT_TRUE(db->FindTable(target.table, &t).ok());
    std::vector<RowId> separators;
    ASSERT_TRUE(db->Scan(t, [&](const RowId& id, const Row& r) {
                    for (const Value& v : r) {
                      if (v.text.find_first_of(u"\x1e\x1f") != std::u16string::npos)
                        separators.push_back(id);
                    }
                    return true;
                  }).ok());
    ASSERT_TRUE(db->Delete(target.table, separators).ok());
    auto insert = [&](int n) {
      for (int k = 0; k < n; ++k) {
        Database::NamedValues row;
        for (const std::u16string& column : target.columns)
          row.emplace_back(column, Value::Text(texts.Make(random)));
        Status s = db->AppendNamed(target.table, row);
        ASSERT_TRUE(s.ok()) << s.ToString();
      }
    };
    const std::string where = target.file.filename().string();
    insert(700);
    ASSERT_TRUE(db->Flush().ok());
    CheckLookups(target.file, target.table, where + " after the inserts");
    std::vector<RowId> doomed;
    ASSERT_TRUE(db->Scan(t, [&](const RowId& id, const Row&) {
                    if (random() % 5 < 2) doomed.push_back(id);
                    return true;
                  }).ok());
    for (size_t i = 0; i < doomed.size(); i += 50) {
      std::vector<RowId> batch(
          doomed.begin() + static_cast<std::ptrdiff_t>(i),
          doomed.begin() + static_cast<std::ptrdiff_t>(std::min(doomed.size(), i + 50)));
      ASSERT_TRUE(db->Delete(target.table, batch).ok());
    }
    insert(500);
    ASSERT_TRUE(db->Flush().ok());
    CheckLookups(target.file, target.table, where + " after deletes and more inserts");
  }
}

}  // namespace
}  // namespace qunbot::jet
