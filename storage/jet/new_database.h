// Making new Jet 4 files: an empty database with the system tables, catalog rows and
// system-table indexes Jet writes for a new database on a Chinese (code page 936) system with
// the General sort order (legacy version, 1033/0), and text tables in it. Every index key is
// made by the key encoder of that order (storage/jet/index_key.h), Chinese names included.
//
// Any thread (no shared state). Fails with IOError when the file exists or cannot be written;
// the file is written whole, flushed, and only then given its final name, so a crash never
// leaves a half-made database under that name.
// Layout: docs/jet4-format.md, "A new database".
#ifndef QUNBOT_STORAGE_JET_NEW_DATABASE_H_
#define QUNBOT_STORAGE_JET_NEW_DATABASE_H_

#include <filesystem>
#include <string>
#include <vector>

#include "storage/jet/status.h"

namespace qunbot::jet {

// A plain index (ascending, not unique) on some columns of a new table, by their names.
struct NewIndex {
  std::u16string name;
  std::vector<std::u16string> columns;
};
// A table of text columns (Jet "Text", 255 characters, uncompressed, as "nvarchar(0)" makes),
// with indexes if given.
struct NewTextTable {
  std::u16string name;
  std::vector<std::u16string> columns;
  std::vector<NewIndex> indexes = {};
};

Status CreateDatabase(const std::filesystem::path& path, const std::vector<NewTextTable>& tables);

// The pages of one more table of text columns (no index) for an existing database
// (Database::CreateTextTable): `maps`, a page of usage-map rows holding the table's two empty maps
// (pages owned, pages with free space), and `tdef`, the table's definition, which finds them as
// rows 0 and 1 of page `mapPage`. InvalidArgument for a table it cannot make.
Status NewTextTablePages(const NewTextTable& table, uint32_t mapPage, std::string* maps, std::string* tdef);
// The catalog values of a table created now: Jet's owner for objects made by the engine, the
// dates of creation and change (local time as Jet keeps it).
const std::string& NewObjectOwner();
double OleNow();
// The robot's database: `邀请记录` (邀请人, 被邀请人, 微信群, 日期) and `智能回复` (问题, 答案).
Status CreateRobotDatabase(const std::filesystem::path& path);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_NEW_DATABASE_H_
