// Index keys as Jet 4 writes them in index pages: per key column a flag byte and the value's
// bytes, arranged so that keys sort bytewise in the index's order.
//
// Pure functions; any thread. Text is keyed under the General sort order, legacy version
// (1033/0); a text column of another sort order, or a column type without a known key form,
// makes CanMakeKeys (and IndexKey) return NotSupported, naming the column and the reason.
// Layout: docs/jet4-format.md, "Index keys".
#ifndef QUNBOT_STORAGE_JET_INDEX_KEY_H_
#define QUNBOT_STORAGE_JET_INDEX_KEY_H_

#include <cstdint>
#include <string>

#include "storage/jet/status.h"
#include "storage/jet/table_def.h"
#include "storage/jet/value.h"

namespace qunbot::jet {

// The General sort order and the version of it whose codes the engine has.
inline constexpr uint16_t kGeneralSortOrder = 1033;
inline constexpr uint8_t kGeneralLegacyVersion = 0;

// Ok when the engine can make every key of `index`.
Status CanMakeKeys(const TableDef& table, const RealIndex& index);
// Whether every key column of `index` is null in `row` (a Boolean is never null): such a row has
// no entry in an index that ignores nulls, and never collides in a unique one.
bool KeyColumnsNull(const TableDef& table, const RealIndex& index, const Row& row);
// The key of `row` (values in TableDef::columns order) in `index`.
Status IndexKey(const TableDef& table, const RealIndex& index, const Row& row, std::string* key);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_INDEX_KEY_H_
