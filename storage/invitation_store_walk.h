// The store's walk over a table, for the store's own source files (invitation_store.cpp and the
// files of its other tables): the template behind InvitationStore::WalkLocked.
#ifndef QUNBOT_STORAGE_INVITATION_STORE_WALK_H_
#define QUNBOT_STORAGE_INVITATION_STORE_WALK_H_

#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "storage/jet/row_cursor.h"
#include "storage/text_columns.h"

namespace qunbot {

template <typename Visit>
void InvitationStore::WalkLocked(const jet::TableDef& table,
                                 const std::vector<std::u16string>& columns, Visit&& visit) {
  TextColumns row(*db_, table, columns);
  // A damaged page or row ends the walk where it stands; the rows before it were visited.
  jet::RowCursor rows(*db_, table);
  while (rows.Next() && row.SetRow(rows.row()).ok() && visit(row)) {
  }
}

}  // namespace qunbot

#endif  // QUNBOT_STORAGE_INVITATION_STORE_WALK_H_
