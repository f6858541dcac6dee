// RowCursor: the live rows of a table in table order, one at a time, without a callback: the
// pages the table's usage map marks, ascending (pages that are not data pages of the table are
// passed over), and on each page its slots in order, a moved row read where its pointer leads.
// The walks that must be fast (the store's, jetdb dump) use it directly.
//
// Not thread-safe; used under the caller's lock like the Database it reads. The row views it
// gives stay valid until the database is written or its lock is taken anew. A damaged page ends
// the walk: Next() returns false and status() says why. Layout: docs/jet4-format.md, "Data page".
#ifndef QUNBOT_STORAGE_JET_ROW_CURSOR_H_
#define QUNBOT_STORAGE_JET_ROW_CURSOR_H_

#include <cstdint>

#include "storage/jet/bytes.h"
#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/status.h"
#include "storage/jet/usage_map.h"

namespace qunbot::jet {

class RowCursor {
 public:
  RowCursor(Database& db, const TableDef& table);

  // Moves to the next live row; false at the end of the table or on damage.
  bool Next() {
    for (;;) {
      while (slot_ < slots_) {
        const uint16_t slot = slot_++;
        size_t start = 0, end = 0;
        uint16_t flags = 0;
        if (!RowBounds(page_, slot, &start, &end, &flags) || (flags & kRowDeleted)) continue;
        id_ = {pageNumber_, slot};
        row_ = {page_.data + start, end - start};
        return (flags & kRowLookup) ? FollowMoved() : true;
      }
      if (!NextPage()) return false;
    }
  }
  const RowId& id() const { return id_; }
  ByteSpan row() const { return row_; }
  const Status& status() const { return status_; }

 private:
  bool NextPage();
  bool FollowMoved();

  PageFile& file_;
  uint32_t tdef_;
  UsageMapView map_;
  Status status_;
  bool started_ = false;
  uint32_t pageNumber_ = 0;
  ByteSpan page_;
  uint16_t slots_ = 0;
  uint16_t slot_ = 0;
  RowId id_;
  ByteSpan row_;
};

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_ROW_CURSOR_H_
