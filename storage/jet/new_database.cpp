/*
 * Builds a whole new Jet 4 file in memory and writes it once. CreateDatabase puts the four system
 * table specs first and the requested text tables after them, then plans a fixed page layout. It
 * fills the map page and writes each table definition, then reads the MSysObjects and MSysACEs
 * definitions back to encode their catalog rows and index keys. From those rows it builds one leaf
 * page per physical index and writes every definition again, now with its key counts. WriteNewFile
 * writes the bytes under a temporary name, flushes them, and links that file to the final name.
 */
#include "storage/jet/new_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string_view>

#include "storage/jet/bytes.h"
#include "storage/jet/data_page.h"
#include "storage/jet/index_key.h"
#include "storage/jet/index_page.h"
#include "storage/jet/page_file.h"
#include "storage/jet/row_encoder.h"
#include "storage/jet/table_def.h"
#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

// What Jet writes for a new database on a Chinese system with the General sort order:
// docs/jet4-format.md, "A new database".
constexpr uint16_t kCodePage = 936;
// Written both at header offset 0x6E and into every column entry of every definition.
constexpr uint16_t kSortOrder = kGeneralSortOrder;  // legacy version (0); the columns' order too
// Written at definition offset 12, into each 25-byte column entry and at the head of each logical
// index block.
constexpr uint32_t kStructureTag = 1625;
// The 64-byte bitmap starts at row offset 5 and covers 64 * 8 = 512 pages. MapRow leaves the type
// and start page zero, so every page it marks must be below 512.
constexpr size_t kMapRowSize = 69;  // inline map: type, start page, 64 bytes of bitmap
// Written at definition offset 40. A system table's catalog row also gets kSystemFlags, while a
// user table's gets 0.
constexpr uint8_t kUserTable = 0x4E;
constexpr uint8_t kSystemTable = 0x53;

// Catalog ids of the containers and of the database object.
constexpr int32_t kRootId = 0x0F000000;
// The three containers have kRootId as parent, and MSysDb sits under kDatabasesId. Each table's
// catalog row sits under kTablesId, with its definition page number as its id.
constexpr int32_t kTablesId = 0x0F000001;
constexpr int32_t kDatabasesId = 0x0F000002;
constexpr int32_t kRelationshipsId = 0x0F000003;
constexpr int32_t kMSysDbId = 0x10000000;
// Goes into the Flags column of the container rows, of MSysDb and of each system table's row.
constexpr int32_t kSystemFlags = INT32_MIN;  // 0x80000000

// The engine's built-in security ids, as Jet stores them for a new database.
const std::string kCreatorSid = "\x9B\x9A";
const std::string kEngineSid = "\x9A\x98";
const std::string kAdminsSid = "\x9B\x98";
const std::string kUsersSid = "\x9B\x9D";

// `name` is a borrowed pointer: for user tables it points into the caller's NewTextTable strings,
// which must outlive the spec.
struct ColumnSpec {
  const char16_t* name;
  uint8_t type;
  // Fixed columns advance the fixed-area offset by this length, except kBool, which takes no room
  // there.
  uint16_t length;  // bytes; text and binary 510
  uint8_t flags;    // 0x01 fixed, 0x02 updatable, 0x10 system, 0x20 security id
};

// The indexes Jet puts on its system tables: physical ones (key columns by number, all
// ascending) and the named logical ones over them.
struct RealIndexSpec {
  // Positions in the table's column list. PutIndexes writes ten column slots, so at most ten
  // entries are used.
  std::vector<uint16_t> columns;
  uint8_t flags;  // 0x80 always; 01 unique, 02 ignore nulls, 08 required
};
struct LogicalIndexSpec {
  const char16_t* name;
  // The position in the table's realIndexes. It is written twice into the logical block and stays
  // valid when the logical list is sorted.
  uint32_t realIndex;
  uint8_t type;  // 01 primary key
};

struct TableSpec {
  std::u16string name;
  uint8_t tableType;
  std::vector<ColumnSpec> columns;
  std::vector<RealIndexSpec> realIndexes = {};
  // System specs already come sorted. CreateDatabase sorts the user tables' lists by name before
  // use.
  std::vector<LogicalIndexSpec> logicalIndexes = {};  // in name order, as Jet lists them
};

// What one physical index holds once the rows are known.
struct IndexContent {
  // The number of distinct keys, where a key is an entry without its trailing 4-byte row pointer.
  uint32_t uniqueKeys = 0;
  uint32_t firstPage = 0;  // its single leaf page
};

// Where a table's page maps stand on the map page, in the order Jet puts them: the table's two
// (owned pages, pages with free space), two per long-value column, one per index.
struct MapSlots {
  // `first` is the table's first row on the map page. The layout puts two table rows first, then
  // two per long-value column, then one per index. For MSysObjects, first is 0 and its seven
  // memo/OLE columns take rows 2..15, so Index(0) is 16 and Index(1) is 17.
  uint32_t mapPage = 0;
  uint32_t first = 0;
  std::vector<uint16_t> longValueColumns;  // column numbers

  // The row number sits in the low byte, so a slot must be below 256. With map page 8 and slot 3,
  // the pointer is 0x803.
  uint32_t Pointer(uint32_t slot) const { return mapPage << 8 | slot; }
  uint32_t LongValue(size_t j) const { return first + 2 + 2 * static_cast<uint32_t>(j); }
  uint32_t Index(size_t k) const {
    return LongValue(longValueColumns.size()) + static_cast<uint32_t>(k);
  }
};

// Constant words of the index blocks whose meaning is not known; Jet writes these values.
constexpr uint32_t kRealIndexLead = 0x0783;
constexpr uint8_t kLogicalIndexFill = 0x04;

// Built from ColumnSpec's flag bits: 0x13 is fixed|updatable|system, 0x12 is updatable|system, and
// 0x32 is updatable|system|security id. A 0x32 column is variable, since bit 0x01 is clear.
constexpr uint8_t kFixedSys = 0x13;
constexpr uint8_t kVarSys = 0x12;
constexpr uint8_t kSidCol = 0x32;

// The order counts: CreateDatabase treats spec 0 as MSysObjects and spec 1 as MSysACEs for row
// counts, owned pages and key building. Definition pages follow the same order from page 2.
// MSysObjects' real index 0 covers ParentId+Name and real index 1 covers Id.
std::vector<TableSpec> SystemTables() {
  return {
      {u"MSysObjects",
       kSystemTable,
       {{u"Id", kLong, 4, kFixedSys},
        {u"ParentId", kLong, 4, kFixedSys},
        {u"Name", kText, 510, kVarSys},
        {u"Type", kInt, 2, kFixedSys},
        {u"DateCreate", kDateTime, 8, kFixedSys},
        {u"DateUpdate", kDateTime, 8, kFixedSys},
        {u"Owner", kBinary, 510, kSidCol},
        {u"Flags", kLong, 4, kFixedSys},
        {u"Database", kMemo, 0, kVarSys},
        {u"Connect", kMemo, 0, kVarSys},
        {u"ForeignName", kText, 510, kVarSys},
        {u"RmtInfoShort", kBinary, 510, kVarSys},
        {u"RmtInfoLong", kOle, 0, kVarSys},
        {u"Lv", kOle, 0, kVarSys},
        {u"LvProp", kOle, 0, kVarSys},
        {u"LvModule", kOle, 0, kVarSys},
        {u"LvExtra", kOle, 0, kVarSys}},
       {{{1, 2}, 0x81}, {{0}, 0x81}},
       {{u"Id", 1, 0x01}, {u"ParentIdName", 0, 0x00}}},
      {u"MSysACEs",
       kSystemTable,
       {{u"ObjectId", kLong, 4, kFixedSys},
        {u"SID", kBinary, 510, kSidCol},
        {u"ACM", kLong, 4, kFixedSys},
        {u"FInheritable", kBool, 1, kFixedSys}},
       {{{0}, 0x88}},
       {{u"ObjectId", 0, 0x00}}},
      {u"MSysQueries",
       kSystemTable,
       {{u"ObjectId", kLong, 4, kFixedSys},
        {u"Attribute", kByte, 1, kFixedSys},
        {u"Order", kBinary, 510, kVarSys},
        {u"Name1", kText, 510, kVarSys},
        {u"Name2", kText, 510, kVarSys},
        {u"Expression", kMemo, 0, kVarSys},
        {u"Flag", kInt, 2, kFixedSys},
        {u"LvExtra", kLong, 4, kFixedSys}},
       {{{0, 1, 2}, 0x81}},
       {{u"ObjectIdAttribute", 0, 0x01}}},
      {u"MSysRelationships",
       kSystemTable,
       {{u"szRelationship", kText, 510, kVarSys},
        {u"grbit", kLong, 4, kFixedSys},
        {u"ccolumn", kLong, 4, kFixedSys},
        {u"icolumn", kLong, 4, kFixedSys},
        {u"szObject", kText, 510, kVarSys},
        {u"szColumn", kText, 510, kVarSys},
        {u"szReferencedObject", kText, 510, kVarSys},
        {u"szReferencedColumn", kText, 510, kVarSys}},
       {{{0}, 0x82}, {{4}, 0x82}, {{6}, 0x82}},
       {{u"szObject", 1, 0x00}, {u"szReferencedObject", 2, 0x00}, {u"szRelationship", 0, 0x00}}},
  };
}

// The index blocks, the logical index blocks and their names: docs/jet4-format.md,
// "Index definitions".
void PutIndexes(const TableSpec& t, const std::vector<IndexContent>& content, const MapSlots& maps,
                std::string& p, size_t& at) {
  for (size_t i = 0; i < t.realIndexes.size(); ++i) {
    const RealIndexSpec& r = t.realIndexes[i];
    // Each physical index has a 12-byte slot just before the column entries; TdefPage leaves room
    // for them. The key count goes 4 bytes into slot i.
    Put32(p, kTdefColumnsStart + 12 * i + 4, content[i].uniqueKeys);
    Put32(p, at, kRealIndexLead);
    // Ten 3-byte column slots: a 2-byte column number, or 0xFFFF when unused, then an order byte.
    // They fill block bytes 4..33.
    for (size_t k = 0; k < 10; ++k) {
      bool used = k < r.columns.size();
      Put16(p, at + 4 + 3 * k, used ? r.columns[k] : 0xFFFF);
      Put8(p, at + 6 + 3 * k, used ? 0x01 : 0x00);  // 01 ascending
    }
    // Then come the index's own usage-map row pointer, its leaf page and its flags. The leaf page
    // is 0 on the first pass and only set before the definition is written again.
    Put32(p, at + 34, maps.Pointer(maps.Index(i)));
    Put32(p, at + 38, content[i].firstPage);
    Put8(p, at + 46, r.flags);
    at += kRealIndexBlock;
  }
  for (const LogicalIndexSpec& l : t.logicalIndexes) {
    Put32(p, at, kStructureTag);
    Put32(p, at + 4, l.realIndex);
    Put32(p, at + 8, l.realIndex);
    Put32(p, at + 13, 0xFFFFFFFF);  // no related index
    Put8(p, at + 21, kLogicalIndexFill);
    Put8(p, at + 22, kLogicalIndexFill);
    Put8(p, at + 23, l.type);
    at += kLogicalIndexBlock;
  }
  // The names follow all the blocks, each as a 2-byte byte length and then UCS-2 text.
  for (const LogicalIndexSpec& l : t.logicalIndexes) {
    std::string name = EncodeUcs2(l.name);
    Put16(p, at, static_cast<uint32_t>(name.size()));
    std::memcpy(p.data() + at + 2, name.data(), name.size());
    at += 2 + name.size();
  }
  // Counts of logical and of physical indexes, at fixed header offsets of the definition.
  Put32(p, 47, static_cast<uint32_t>(t.logicalIndexes.size()));
  Put32(p, 51, static_cast<uint32_t>(t.realIndexes.size()));
}

// A table definition page: docs/jet4-format.md, "Table definition".
std::string TdefPage(const TableSpec& t, const std::vector<IndexContent>& indexes,
                     uint32_t rowCount, const MapSlots& maps) {
  std::string p(kPageSize, '\0');
  p[0] = 0x02;
  p[1] = 0x01;
  Put32(p, 12, kStructureTag);
  Put32(p, kTdefRowCount, rowCount);
  p[24] = 0x01;
  p[40] = static_cast<char>(t.tableType);
  uint16_t varCount = 0, fixedOffset = 0;
  // Column entries start past the per-index slots and take 25 bytes each.
  size_t at = kTdefColumnsStart + 12 * t.realIndexes.size();
  for (size_t i = 0; i < t.columns.size(); ++i, at += 25) {
    const ColumnSpec& c = t.columns[i];
    // Variable columns are numbered in order; fixed ones get running offsets. In MSysObjects, Id
    // sits at 0, ParentId at 4, Type at 8 (Name and Owner are variable), DateCreate at 10,
    // DateUpdate at 18 and Flags at 26. In MSysACEs, FInheritable gets offset 8 but takes no room.
    bool fixed = c.flags & 0x01;
    Put8(p, at, c.type);
    Put32(p, at + 1, kStructureTag);
    Put16(p, at + 5, static_cast<uint32_t>(i));
    Put16(p, at + 7, fixed ? 0 : varCount);
    Put16(p, at + 11, kSortOrder);
    Put8(p, at + 15, c.flags);
    Put16(p, at + 21, fixed ? fixedOffset : 0);
    Put16(p, at + 23, c.length);
    if (fixed) {
      if (c.type != kBool) fixedOffset = static_cast<uint16_t>(fixedOffset + c.length);
    } else {
      ++varCount;
    }
  }
  // The names follow all entries, in column order, length-prefixed like the index names.
  for (const ColumnSpec& c : t.columns) {
    std::string name = EncodeUcs2(c.name);
    Put16(p, at, static_cast<uint32_t>(name.size()));
    std::memcpy(p.data() + at + 2, name.data(), name.size());
    at += 2 + name.size();
  }
  PutIndexes(t, indexes, maps, p, at);
  // Each long-value column's own page maps (pages owned, pages with free space).
  for (size_t j = 0; j < maps.longValueColumns.size(); ++j) {
    Put16(p, at, maps.longValueColumns[j]);
    Put32(p, at + 2, maps.Pointer(maps.LongValue(j)));
    Put32(p, at + 6, maps.Pointer(maps.LongValue(j) + 1));
    at += 10;
  }
  // 0xFFFF ends the long-value map list.
  Put16(p, at, 0xFFFF);
  at += 2;
  // Offsets 41 and 45 both get the column count, and 43 the variable column count. Offsets 55 and
  // 59 point at the table's own two map rows.
  Put16(p, 41, static_cast<uint32_t>(t.columns.size()));
  Put16(p, 43, varCount);
  Put16(p, 45, static_cast<uint32_t>(t.columns.size()));
  Put32(p, 55, maps.Pointer(maps.first));
  Put32(p, 59, maps.Pointer(maps.first + 1));
  // Offset 8 holds the bytes used. Offset 2 holds the rest of the page less 8.
  Put32(p, 8, static_cast<uint32_t>(at));
  Put16(p, 2, static_cast<uint32_t>(kPageSize - at - 8));
  return p;
}

// The local wall-clock fields are read as if they were UTC, so timegm counts local time. 25569 is
// the day count from 1899-12-30 to 1970-01-01, so local 1970-01-02 00:00 gives 86400 / 86400 +
// 25569 = 25570.0.
double OleNow() {
  // Jet keeps local time: days since 1899-12-30 of the local wall clock.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::tm asUtc = local;
  asUtc.tm_isdst = 0;
  double seconds = static_cast<double>(timegm(&asUtc));
  return seconds / 86400.0 + 25569.0;
}

// The database header page: docs/jet4-format.md, "Database header".
std::string HeaderPage(double created) {
  std::string p(kPageSize, '\0');
  p[0] = 0x00;
  p[1] = 0x01;
  std::memcpy(p.data() + 4, "Standard Jet DB", 15);
  p[0x14] = 0x01;
  Put16(p, 0x3C, kCodePage);
  Put32(p, 0x3E, 0);
  // The whole-day part of the creation date, repeated in ten words from 0x42.
  uint32_t mask = static_cast<uint32_t>(static_cast<int32_t>(created));
  for (size_t i = 0; i < 40; i += 4) Put32(p, 0x42 + i, mask);
  Put32(p, 0x6E, kSortOrder);
  PutF64(p, 0x72, created);
  // Rc4 masks kHeaderMaskLength bytes starting at kHeaderMaskOffset, so every field in that range
  // must be in place before this call.
  Rc4(kHeaderMaskKey, sizeof kHeaderMaskKey,
      reinterpret_cast<uint8_t*>(p.data()) + kHeaderMaskOffset, kHeaderMaskLength);
  return p;
}

// Each page sets one bit, byte 5 + page / 8, bit page % 8. Page 11 sets bit 3 of byte 6.
std::string MapRow(const std::vector<uint32_t>& pages) {
  std::string row(kMapRowSize, '\0');
  for (uint32_t page : pages)
    row[5 + page / 8] = static_cast<char>(row[5 + page / 8] | 1 << (page % 8));
  return row;
}

Status WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes from `done`. An EINTR is retried;
    // any other failure, or a zero count, ends it with IOError.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Status::IOError(std::string("write: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  return Status::Ok();
}

Status WriteNewFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  // A cheap early refusal. The link below is what keeps an existing file untouched.
  if (std::filesystem::exists(path, ec)) return Status::IOError(path.string() + " already exists");
  std::filesystem::path temp = path;
  temp += ".new";
  // O_TRUNC discards any leftover temporary file from an earlier failed run.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return Status::IOError("cannot create " + temp.string() + ": " + std::strerror(errno));
  Status s = WriteAll(fd, bytes);
  // The data must be on disk before the final name can point at it.
  if (s.ok() && ::fsync(fd) != 0) s = Status::IOError("fsync failed");
  ::close(fd);
  // link() refuses an existing name, so a database made meanwhile is never replaced.
  if (s.ok() && ::link(temp.c_str(), path.c_str()) != 0) {
    s = Status::IOError("cannot create " + path.string() + ": " + std::strerror(errno));
  }
  ::unlink(temp.c_str());
  if (s.ok()) {
    // Flushing the directory makes the new name itself durable. A failure here is ignored, since
    // the file is already complete.
    std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return s;
}

}  // namespace

// Every check on the user tables runs before any page is built, so a bad request writes nothing.
Status CreateDatabase(const std::filesystem::path& path, const std::vector<NewTextTable>& tables) {
  std::vector<TableSpec> specs = SystemTables();
  for (const NewTextTable& t : tables) {
    TableSpec spec{t.name, kUserTable, {}};
    for (const std::u16string& c : t.columns) {
      if (c.empty() || c.size() > 64) return Status::InvalidArgument("bad column name");
      // Each user column is variable text of 510 bytes with only the updatable flag.
      spec.columns.push_back({c.c_str(), kText, 510, 0x02});
    }
    if (spec.columns.empty() || spec.name.empty() || spec.name.size() > 64) {
      return Status::InvalidArgument("bad table");
    }
    for (const NewIndex& index : t.indexes) {
      RealIndexSpec real{{}, 0x80};
      for (const std::u16string& column : index.columns) {
        // A column name used twice in the table resolves to its first position.
        auto at = std::find(t.columns.begin(), t.columns.end(), column);
        if (at == t.columns.end())
          return Status::InvalidArgument("index on a column the table lacks");
        real.columns.push_back(static_cast<uint16_t>(at - t.columns.begin()));
      }
      // One to ten columns, matching the ten slots of the index block.
      if (real.columns.empty() || real.columns.size() > 10 || index.name.empty()) {
        return Status::InvalidArgument("bad index");
      }
      // The logical index records the position its real index is about to take, so the later sort
      // keeps the link intact.
      spec.logicalIndexes.push_back(
          {index.name.c_str(), static_cast<uint32_t>(spec.realIndexes.size()), 0x00});
      spec.realIndexes.push_back(std::move(real));
    }
    std::sort(spec.logicalIndexes.begin(), spec.logicalIndexes.end(),
              [](const LogicalIndexSpec& a, const LogicalIndexSpec& b) {
                // Compares UTF-16 code units, not any collation.
                return std::u16string_view(a.name) < std::u16string_view(b.name);
              });
    specs.push_back(std::move(spec));
  }
  // Page plan: 0 header, 1 global map, 2.. definitions, then the map page, the two catalog
  // data pages and one leaf page per index.
  const uint32_t firstTdef = 2;
  const uint32_t mapPage = firstTdef + static_cast<uint32_t>(specs.size());
  const uint32_t objectsPage = mapPage + 1;
  const uint32_t acesPage = mapPage + 2;
  const uint32_t firstIndexPage = mapPage + 3;
  uint32_t indexCount = 0;
  for (const TableSpec& t : specs) indexCount += static_cast<uint32_t>(t.realIndexes.size());
  const uint32_t pageCount = firstIndexPage + indexCount;
  std::vector<MapSlots> maps(specs.size());
  uint32_t mapRows = 0;
  for (size_t i = 0; i < specs.size(); ++i) {
    maps[i].mapPage = mapPage;
    maps[i].first = mapRows;
    for (size_t c = 0; c < specs[i].columns.size(); ++c) {
      uint8_t type = specs[i].columns[c].type;
      if (type == kMemo || type == kOle)
        maps[i].longValueColumns.push_back(static_cast<uint16_t>(c));
    }
    // After the last table this is the total number of map rows: 31 for the system tables alone,
    // since MSysACEs ends at 21, MSysQueries at 26 and MSysRelationships at 31.
    mapRows = maps[i].Index(specs[i].realIndexes.size());
  }
  // Each row costs its 69 bytes plus a 2-byte offset slot. Two user tables without long values or
  // indexes make 35 rows, or 2485 bytes.
  if (mapRows * (kMapRowSize + 2) > kPageSize - kDataOffsets) {
    return Status::InvalidArgument("too many tables");
  }
  // One instant serves the header date and every catalog date.
  double now = OleNow();

  // Catalog rows.
  struct Object {
    int32_t id, parent;
    std::u16string name;
    int type;
    int32_t flags;
    std::string owner;
  };
  // Type 3 marks the containers, 2 the database object and 1 each table, giving 4 + specs.size()
  // catalog rows.
  std::vector<Object> objects = {
      {kTablesId, kRootId, u"Tables", 3, kSystemFlags, kCreatorSid},
      {kDatabasesId, kRootId, u"Databases", 3, kSystemFlags, kCreatorSid},
      {kRelationshipsId, kRootId, u"Relationships", 3, kSystemFlags, kCreatorSid},
      {kMSysDbId, kDatabasesId, u"MSysDb", 2, kSystemFlags, kEngineSid},
  };
  for (size_t i = 0; i < specs.size(); ++i) {
    bool system = specs[i].tableType == kSystemTable;
    objects.push_back({static_cast<int32_t>(firstTdef + i), kTablesId, specs[i].name, 1,
                       system ? kSystemFlags : 0, kCreatorSid});
  }
  struct Ace {
    int32_t object;
    const std::string* sid;
    int32_t acm;
    bool inheritable;
  };
  // Object ids 2..5 are the four system tables' ids, that is, their definition pages.
  const std::vector<Ace> aces = {
      {2, &kEngineSid, 393216, false},
      {3, &kEngineSid, 393216, false},
      {4, &kEngineSid, 393216, false},
      {5, &kEngineSid, 917504, false},
      {kTablesId, &kUsersSid, 983294, true},
      {kTablesId, &kEngineSid, 393217, false},
      {kRelationshipsId, &kUsersSid, 983294, true},
      {kRelationshipsId, &kEngineSid, 393217, false},
      {kDatabasesId, &kEngineSid, 393216, false},
      {kMSysDbId, &kEngineSid, 393230, false},
      {kMSysDbId, &kAdminsSid, 14, false},
      {4, &kAdminsSid, 20, false},
      {5, &kAdminsSid, 20, false},
      {2, &kAdminsSid, 20, false},
      {kTablesId, &kAdminsSid, 1048319, true},
      {kRelationshipsId, &kAdminsSid, 1048575, true},
  };

  std::vector<std::string> pages(pageCount);
  pages[0] = HeaderPage(now);
  // The global map: every page of the file is in use, every page past its end is free.
  pages[1] = NewDataPage(1);
  {
    std::string global(kMapRowSize, '\0');
    // Pages below pageCount stay clear and the rest up to 511 are set. With 18 pages, bits 18..511
    // are set.
    for (uint32_t p = pageCount; p < (kMapRowSize - 5) * 8; ++p) {
      global[5 + p / 8] = static_cast<char>(global[5 + p / 8] | 1 << (p % 8));
    }
    PutRow(pages[1], global);
    PutRow(pages[1], std::string(kMapRowSize, '\0'));
  }
  pages[mapPage] = NewDataPage(0);
  // The catalog data pages are created with their own table's definition page number.
  pages[objectsPage] = NewDataPage(firstTdef);
  pages[acesPage] = NewDataPage(firstTdef + 1);
  // Definitions first without index contents: the catalog rows are encoded by them.
  std::vector<std::vector<IndexContent>> contents(specs.size());
  for (size_t i = 0; i < specs.size(); ++i) contents[i].resize(specs[i].realIndexes.size());
  auto writeTdef = [&](size_t i) {
    // Only the two catalog tables get rows; every other table starts empty.
    uint32_t rows = i == 0   ? static_cast<uint32_t>(objects.size())
                    : i == 1 ? static_cast<uint32_t>(aces.size())
                             : 0;
    pages[firstTdef + i] = TdefPage(specs[i], contents[i], rows, maps[i]);
  };
  uint32_t indexPage = firstIndexPage;
  // Rows go onto the map page in the same order MapSlots counts them, so row n there is slot n.
  for (size_t i = 0; i < specs.size(); ++i) {
    std::vector<uint32_t> owned;
    if (i == 0) owned = {objectsPage};
    if (i == 1) owned = {acesPage};
    PutRow(pages[mapPage], MapRow(owned));  // pages owned
    PutRow(pages[mapPage], MapRow(owned));  // pages with free space
    for (size_t j = 0; j < 2 * maps[i].longValueColumns.size(); ++j) {
      PutRow(pages[mapPage], MapRow({}));
    }
    for (size_t k = 0; k < specs[i].realIndexes.size(); ++k) {
      contents[i][k].firstPage = indexPage;
      // Each index's map row marks its single leaf page, which takes the next free number.
      PutRow(pages[mapPage], MapRow({indexPage++}));
    }
    // Writing the definition here matters because the catalog rows below are encoded from the
    // parsed definitions.
    writeTdef(i);
  }
  TableDef objectsDef, acesDef;
  // Reading the pages back makes EncodeRow and IndexKey use exactly the layout that was written.
  Status s = ParseTableDef(pages[firstTdef], firstTdef, &objectsDef);
  if (s.ok()) s = ParseTableDef(pages[firstTdef + 1], firstTdef + 1, &acesDef);
  if (!s.ok()) return s;
  // Index entries: per table, per physical index, key + row pointer.
  std::vector<std::vector<std::vector<std::string>>> entries(specs.size());
  for (size_t i = 0; i < specs.size(); ++i) entries[i].resize(specs[i].realIndexes.size());
  for (size_t n = 0; n < objects.size(); ++n) {
    const Object& o = objects[n];
    // Columns past Flags keep their default values.
    Row row(objectsDef.columns.size());
    row[0] = Value::Int(o.id);
    row[1] = Value::Int(o.parent);
    row[2] = Value::Text(o.name);
    row[3] = Value::Int(o.type);
    row[4] = Value::Date(now);
    row[5] = Value::Date(now);
    row[6] = Value::Bytes(o.owner);
    row[7] = Value::Int(o.flags);
    std::string bytes;
    std::vector<LongValueSpill> spills;  // none: the catalog rows hold no long value
    s = EncodeRow(objectsDef, row, &bytes, &spills);
    if (!s.ok()) return s;
    // The 2 extra bytes are the row's offset slot. Each user table adds a row here, so many tables
    // can overflow the page.
    if (ContiguousFree(pages[objectsPage]) < bytes.size() + 2) {
      return Status::InvalidArgument("catalog does not fit one page");
    }
    PutRow(pages[objectsPage], bytes);
    // Rows are put in order from 0, so n is the row's number on the page. The uint8_t cast needs
    // fewer than 256 rows.
    std::string at = EntryRowPointer(objectsPage, static_cast<uint8_t>(n));
    for (size_t k = 0; k < 2; ++k) {  // ParentId + Name, Id
      std::string key;
      s = IndexKey(objectsDef, objectsDef.realIndexes[k], row, &key);
      if (!s.ok()) return s;
      entries[0][k].push_back(key + at);
    }
  }
  for (size_t n = 0; n < aces.size(); ++n) {
    const Ace& a = aces[n];
    Row row{Value::Int(a.object), Value::Bytes(*a.sid), Value::Int(a.acm),
            Value::Int(a.inheritable ? 1 : 0)};
    // Value::Int gives an integer kind, so the kind is switched for the flag to be encoded as a
    // boolean column.
    row[3].kind = Value::Kind::kBool;
    std::string bytes;
    std::vector<LongValueSpill> spills;
    s = EncodeRow(acesDef, row, &bytes, &spills);
    if (!s.ok()) return s;
    PutRow(pages[acesPage], bytes);
    std::string key;
    s = IndexKey(acesDef, acesDef.realIndexes[0], row, &key);
    if (!s.ok()) return s;
    entries[1][0].push_back(key + EntryRowPointer(acesPage, static_cast<uint8_t>(n)));
  }
  // One leaf page per index, then the definitions again with their key counts.
  for (size_t i = 0; i < specs.size(); ++i) {
    for (size_t k = 0; k < entries[i].size(); ++k) {
      const std::vector<std::string>& list = entries[i][k];
      std::vector<std::string> keys;
      // The key is the entry less its trailing 4-byte row pointer. Sorting and std::unique then
      // count the distinct keys.
      for (const std::string& e : list) keys.push_back(e.substr(0, e.size() - 4));
      std::sort(keys.begin(), keys.end());
      IndexContent& c = contents[i][k];
      c.uniqueKeys = static_cast<uint32_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
      // Flag 0x01 marks a unique index. A repeated key can only come from catalog rows that share
      // their key columns.
      if ((specs[i].realIndexes[k].flags & 0x01) && c.uniqueKeys != list.size()) {
        return Status::InvalidArgument("two table names have the same index key");
      }
      IndexPage leaf;
      leaf.tdef = firstTdef + static_cast<uint32_t>(i);
      leaf.entries = list;
      // The sort runs over whole entries, so equal keys are ordered by their row pointers.
      std::sort(leaf.entries.begin(), leaf.entries.end());
      if (!BuildIndexPage(leaf, false, &pages[c.firstPage])) {
        return Status::InvalidArgument("catalog index does not fit one page");
      }
    }
    // The second pass writes each definition with its real key counts.
    writeTdef(i);
  }
  std::string file;
  file.reserve(pageCount * kPageSize);
  // Pages are joined in index order, so a page's position in `pages` is its page number.
  for (const std::string& p : pages) file += p;
  return WriteNewFile(path, file);
}

Status CreateRobotDatabase(const std::filesystem::path& path) {
  // Neither table has an index, so only the seven system indexes get leaf pages.
  return CreateDatabase(path, {{u"邀请记录", {u"邀请人", u"被邀请人", u"微信群", u"日期"}},
                               {u"智能回复", {u"问题", u"答案"}}});
}

}  // namespace qunbot::jet
