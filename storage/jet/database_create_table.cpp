// Adding a table to an existing database. Part of Database.
#include "storage/jet/database.h"
#include "storage/jet/index_key.h"
#include "storage/jet/new_database.h"

namespace qunbot::jet {

Status Database::CreateTextTable(const NewTextTable& table) {
  FileLockGuard lock;
  Status s = HoldLock(LockKind::kExclusive, &lock);
  if (!s.ok()) return s;
  TableDef existing;
  s = FindTable(table.name, &existing);
  if (s.ok() || s.code() != Status::Code::kNotFound) return s;

  // The catalog's row is the last write: refuse up front what its indexes would refuse, so that
  // no page is written for a table that could not be listed.
  TableDef catalog;
  s = FindTable(u"MSysObjects", &catalog);
  for (size_t i = 0; s.ok() && i < catalog.realIndexes.size(); ++i)
    s = CanMakeKeys(catalog, catalog.realIndexes[i]);
  if (!s.ok()) return s;
  // The container the catalog files tables under.
  std::vector<CatalogEntry> entries;
  s = Catalog(&entries);
  if (!s.ok()) return s;
  const CatalogEntry* tables = nullptr;
  for (const CatalogEntry& e : entries) {
    if (e.type == 3 && e.name == u"Tables") tables = &e;
  }
  if (tables == nullptr) return Status::Corruption("the catalog has no Tables container");

  // Two pages from the file's free pages (or past its end): the page maps, then the definition.
  std::vector<uint32_t> pages;
  s = AllocatePages(2, 0, &pages);
  if (!s.ok()) return s;
  const uint32_t mapPage = pages[0], tdefPage = pages[1];
  std::string maps, tdef;
  s = NewTextTablePages(table, mapPage, &maps, &tdef);
  if (s.ok()) s = PlacePage(mapPage, maps);
  if (s.ok()) s = PlacePage(tdefPage, tdef);
  if (s.ok()) s = file_.Sync();
  if (!s.ok()) return s;
  const double now = OleNow();
  return AppendNamed(u"MSysObjects", {{u"Id", Value::Int(static_cast<int32_t>(tdefPage))},
                                      {u"ParentId", Value::Int(tables->id)},
                                      {u"Name", Value::Text(table.name)},
                                      {u"Type", Value::Int(1)},
                                      {u"DateCreate", Value::Date(now)},
                                      {u"DateUpdate", Value::Date(now)},
                                      {u"Owner", Value::Bytes(NewObjectOwner())},
                                      {u"Flags", Value::Int(0)}});
}

}  // namespace qunbot::jet
