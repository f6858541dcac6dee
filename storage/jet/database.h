// Database: an open Jet 4 (.mdb) file: its tables, their rows in table order, appends, deletes,
// a check of the whole file.
//
// Not thread-safe: one thread at a time (the invitation store holds its lock around every call).
// Every call returns a Status; no exception leaves the engine. Reads are bounds-checked against
// the file, so a damaged file yields Corruption rather than a crash.
//
// Opening refuses, with a Status naming what is wrong, a file that is empty, is not Jet 4, or is
// shorter than its pages say: a length that is not a whole number of pages, or a page that the
// catalog, a table definition or a page map names at or past the end of the file (a file cut
// short is corruption, not free space). Every write checks the file again under its lock, so
// nothing is ever written into such a file.
//
// Writes are whole and durable when they return ok: the pages a write touches are written in an
// order that keeps the file readable at every step (new pages first, then the maps that point at
// them, then the row count) and flushed once, at the end, before the call returns
// (docs/jet4-format.md, "Write order"). Writes never change a table's layout. Appends and deletes
// keep every index of the table right, splitting full index pages and letting go of emptied ones
// (docs/jet4-format.md, "Index maintenance"); what the engine cannot keep right (a text sort
// order other than General 1033/0, a key type it cannot make) is refused before anything is
// written, as are a duplicate in a unique index and a missing value in a required one. Pages that
// a delete empties go back to the file's free pages, and new pages are taken from them first.
//
// Every write holds the file's exclusive lock from its first read to its last flush, so writers
// in other processes (another robot, jetdb) wait for each other and each one works on the file
// as it is then. A write that cannot get the lock within the lock timeout returns Busy and
// changes nothing. A caller that reads and must see no writer at work (a walk, a count, the scan
// that picks the rows of a delete) holds HoldLock() around it.
//
// Layout of the file: docs/jet4-format.md.
#ifndef QUNBOT_STORAGE_JET_DATABASE_H_
#define QUNBOT_STORAGE_JET_DATABASE_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/jet/bytes.h"
#include "storage/jet/page_file.h"
#include "storage/jet/row_fields.h"
#include "storage/jet/status.h"
#include "storage/jet/table_def.h"
#include "storage/jet/value.h"

namespace qunbot::jet {

class IndexTree;
class UsageMapView;

// Where a row lives: its data page and its slot on that page.
struct RowId {
  uint32_t page = 0;
  uint16_t slot = 0;
  bool operator==(const RowId& o) const { return page == o.page && slot == o.slot; }
  bool operator<(const RowId& o) const { return page != o.page ? page < o.page : slot < o.slot; }
};

// One entry of an index: its key and the row it points at.
struct IndexEntry {
  std::string key;
  RowId row;
};

// A catalog entry (a row of MSysObjects).
struct CatalogEntry {
  std::u16string name;
  int32_t id = 0;
  int32_t parentId = 0;
  int32_t type = 0;
  int32_t flags = 0;
  std::string properties;  // the object's property blob (LvProp); empty when none
  bool IsUserTable() const { return type == 1 && (flags & 0x80000002) == 0; }
  uint32_t TdefPage() const { return static_cast<uint32_t>(id) & 0x00FFFFFF; }
};

class Database {
 public:
  // Opens `path`; `writable` for appends and deletes. Opening for writing also repairs every
  // stored row count that disagrees with the table's live rows (RepairRowCounts).
  static Status Open(const std::filesystem::path& path, bool writable,
                     std::unique_ptr<Database>* out);
  // The same over a database image in memory (writes change the image; nothing is flushed or
  // locked): for fuzzing and tests.
  static Status OpenBytes(std::string bytes, bool writable, std::unique_ptr<Database>* out);

  // Every object of the catalog, in catalog order.
  Status Catalog(std::vector<CatalogEntry>* entries);
  // User tables, in catalog order.
  Status UserTables(std::vector<std::u16string>* names);
  // The definition of the table named `name` (any table, system tables included).
  Status FindTable(const std::u16string& name, TableDef* table);

  // Visits the live rows in table order (page order of the table's usage map, then slot order;
  // moved rows where their pointer stands). The visitor returns false to stop.
  using RowVisitor = std::function<bool(const RowId& id, const Row& row)>;
  Status Scan(const TableDef& table, const RowVisitor& visit);
  // The same walk over the rows' bytes (views into the file, valid during the call): the visitor
  // returns Ok to go on, NotFound to stop the walk (which then returns Ok), or an error that ends
  // the walk with it. RowFields finds a column's value in them; see also RowCursor.
  using RawRowVisitor = std::function<Status(const RowId& id, ByteSpan row)>;
  Status ScanRows(const TableDef& table, const RawRowVisitor& visit);
  // Decodes a row's bytes (from ScanRows) into `row`, reusing its values' buffers; long values
  // are read from their pages.
  Status DecodeRow(const TableDef& table, ByteSpan bytes, Row* row);
  // Decodes one column of a parsed row into `value` (reusing its buffers): a walk that reads a
  // few columns decodes only those.
  Status DecodeValue(const Column& column, const RowFields& fields, Value* value);
  // Counts the live rows by walking the table without decoding them.
  Status CountRows(const TableDef& table, uint64_t* count);

  // Every entry of physical index `index` of `table` in index order: the leaf pages from the
  // leftmost one along their links. Corruption for a page that is not a well-formed index page
  // of this table, or a chain that loops.
  Status IndexEntries(const TableDef& table, size_t index, std::vector<IndexEntry>* entries);
  // The rows whose entry in physical index `index` has the key that `values` (in column order;
  // only the index's columns count) make: the index's tree descended to the key's first entry,
  // then every entry with that key, in index order.
  Status FindByKey(const TableDef& table, size_t index, const Row& values,
                   std::vector<RowId>* rows);

  // Appends one row (values in column order) at the end of table order. Columns past the values
  // given get the default the file gives them (a constant, Now(), Date() or Time()), else null.
  // A memo or OLE value too large to stay in the row goes to long-value pages.
  Status Append(const std::u16string& table, const Row& values);
  // Appends one row given by column names, whatever the table's column order; columns it does
  // not name get their default, as in Append (a column named with a null value stays null).
  // NotFound (nothing written) for a name the table lacks.
  using NamedValues = std::vector<std::pair<std::u16string, Value>>;
  Status AppendNamed(const std::u16string& table, const NamedValues& values);
  // Deletes the given rows of `table` (ids from Scan) and lowers the row count; their long values
  // go too, and pages left without a live row go back to the file's free pages.
  Status Delete(const std::u16string& table, const std::vector<RowId>& rows);

  // Holds the file's lock of `kind` until `guard` lets go: no other process writes meanwhile
  // (nor reads under its own lock, when exclusive), and the view of the file is refreshed. Busy
  // after the lock timeout. Writes inside an exclusive hold take part in it.
  Status HoldLock(LockKind kind, FileLockGuard* guard) { return guard->Take(file_, kind); }
  // How long a write (or HoldLock) waits for another program's lock; 5 s unless set.
  void SetLockTimeout(int milliseconds) { file_.SetLockTimeout(milliseconds); }
  // Whether each write flushes before it returns (the default). Off only for a file nobody else
  // uses yet, filled in bulk and flushed by the caller (Flush) before it is used.
  void SetFlushEachWrite(bool on) { flushEachWrite_ = on; }
  Status Flush() { return file_.Sync(); }

  // Sets each table's stored row count (what mdb-count and Access read) to its live rows where a
  // killed writer left it off, after laying out that table's indexes afresh from its rows (the
  // writer may have been stopped half-way through them); under the write lock, flushed.
  Status RepairRowCounts();

  // Checks the whole file, as `jetdb check` does: every table's rows decode and match the stored
  // count, every index holds exactly one entry per live row in Jet's order with the key the row
  // makes and a tree of the right shape, and the page maps agree with each other and with the
  // pages (no page both free and in use, none owned twice). Each fault found is one line in
  // `faults` (an empty list: the file is sound); the Status is an error only when the check itself
  // could not run.
  Status Check(std::vector<std::string>* faults);

  // Writes a compacted copy of the database to `to` (a new file): every table's live rows packed
  // into pages in table order, their long values rewritten, every index laid out afresh (from the
  // rows where the engine can key them, else from their entries), no free pages but those the
  // fixed pages leave between them; the catalog, the definitions (at their pages, which their
  // catalog ids name) and the properties as they were. Flushed; not checked here (see
  // storage/jet/compact.h).
  Status WriteCompacted(const std::filesystem::path& to);

  PageFile& file() { return file_; }

 private:
  friend class RowCursor;
  Database() = default;
  // Open's checks once the file or image is open.
  static Status Finish(std::unique_ptr<Database> db, bool writable, std::unique_ptr<Database>* out);
  Status ReadTableDef(uint32_t page, TableDef* table, std::string* firstPage);
  // Refuses a file shorter than its pages say: every table's definition and page maps, and
  // every index's root, must lie inside the file (docs/jet4-format.md, "A file cut short").
  Status CheckExtent();

  // --- Page maps and pages (database_maps.cpp) ---
  // A copy of the page holding the map row named by `pointer`, and the row's bounds on it.
  Status ReadMapRow(uint32_t pointer, std::string* page, size_t* start, size_t* end);
  // A view of that row, valid until the next write.
  Status MapRow(uint32_t pointer, ByteSpan* row);
  // A view of the map named by `pointer`, valid until the next write.
  Status ViewMap(uint32_t pointer, UsageMapView* map);
  // The pages the map at `pointer` marks, ascending; Corruption for one past the end of the file.
  Status MapPages(uint32_t pointer, std::vector<uint32_t>* pages);
  // Sets (`on`) or clears page `number`'s bit in the map at `pointer`. A page out of the map's
  // reach is left as it is, unless `grow`: then the map grows to reach it.
  Status SetPageBit(uint32_t pointer, uint32_t number, bool on, bool grow = false);
  // Refuses a file whose free-page map marks a page past its end as in use (cut short).
  Status CheckFreePageMap();
  // `count` page numbers for new content, ascending: the lowest free pages above `above`, then
  // new ones past the end of the file. Each is placed (PlacePage) before the next allocation.
  Status AllocatePages(size_t count, uint32_t above, std::vector<uint32_t>* numbers);
  // Writes `content` at page `number` (from AllocatePages) and takes the page from the free pages.
  Status PlacePage(uint32_t number, const std::string& content);
  // Clears page `number` and gives it back to the free pages (its owner's map already lets go).
  Status ReleasePage(uint32_t number);

  // --- Writing rows (database_write.cpp) ---
  // Changes the stored row count by `delta` and, when not 0, sets the last autonumber.
  Status SetRowCount(uint32_t tdefPage, int64_t delta, uint32_t lastAutoNumber = 0);
  // Fills the empty autonumber columns of `values`; `*last` gets the number used (0: none).
  Status FillAutoNumbers(const TableDef& table, Row* values, uint32_t* last);
  // The largest value of the Long column numbered `column`, read from an index whose first key
  // column it is; `known` false when no index tells (or the column holds no value).
  Status LargestInIndex(const TableDef& table, uint16_t column, bool* known, int64_t* largest);
  // Takes the write lock (held until `lock` goes), checks the file, and then reads the table's
  // definition, so that the definition is the one the write will change.
  Status LockTableForWrite(const std::u16string& name, FileLockGuard* lock, TableDef* table);
  // Append's work once the write lock is held and the row is laid out by column; `given` says
  // which columns the caller gave (the others get their defaults).
  Status AppendRow(const TableDef& table, const Row& values, const std::vector<bool>& given);
  // The table's last data page (the highest page its map marks that holds its rows); 0 when none.
  Status LastDataPage(const TableDef& table, uint32_t* page);
  // Lets go of a table's data page that holds no live row: out of its maps, back to the free
  // pages.
  Status ReleaseDataPage(const TableDef& table, uint32_t page);
  // Ends a write: flushed, unless the caller flushes in bulk.
  Status EndWrite(Status s) { return s.ok() && flushEachWrite_ ? file_.Sync() : s; }

  // --- Long values (database_long_value.cpp) ---
  Status ReadLongValue(ByteSpan header, std::string* out);
  // Stores `value` of `column` on long-value pages and fills `header` (12 bytes) to point at it.
  Status WriteLongValue(const TableDef& table, const Column& column, const std::string& value,
                        std::string* header);
  // Deletes the long-value rows a row's `header` points at; pages left empty go back to the free
  // pages.
  Status DeleteLongValue(const TableDef& table, const Column& column, ByteSpan header);

  // --- Indexes (database_index.cpp) ---
  // One tree per physical index of a table, made when a change first touches that index.
  using IndexTrees = std::vector<std::unique_ptr<IndexTree>>;
  // The index entries of a row about to be added or removed, changed in `trees` (nothing is
  // written); refuses an index it cannot key, a duplicate in a unique index, a missing value in
  // a required one.
  Status PlanRowIndexes(const TableDef& table, const Row& row, const RowId& id, bool add,
                        IndexTrees* trees);
  // Writes what `trees` planned: new pages and the maps that own them, then changed pages,
  // then frees the pages that left.
  Status WriteIndexes(const TableDef& table, const IndexTrees& trees);
  // Lays out every index of `table` afresh from its rows (an index the engine cannot key leaves
  // the table as it is): new pages, then the root, then the old pages freed.
  Status RebuildIndexes(const TableDef& table);

  PageFile file_;
  bool flushEachWrite_ = true;
};

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_DATABASE_H_
