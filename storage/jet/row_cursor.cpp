#include "storage/jet/row_cursor.h"

namespace qunbot::jet {

RowCursor::RowCursor(Database& db, const TableDef& table) : file_(db.file_), tdef_(table.page) {
  status_ = db.ViewMap(table.usedPagesPtr, &map_);
}

bool RowCursor::NextPage() {
  slot_ = slots_ = 0;
  if (!status_.ok()) return false;
  for (;;) {
    uint32_t number = 0;
    if (!map_.Next(started_ ? pageNumber_ + 1 : 0, &number)) return false;
    started_ = true;
    pageNumber_ = number;
    status_ = file_.Page(number, &page_);
    if (!status_.ok()) return false;
    // The next page is asked for while this one's rows are read.
    ByteSpan next;
    uint32_t following = 0;
    if (map_.Next(number + 1, &following) && file_.Page(following, &next).ok()) {
      for (size_t line = 0; line < kPageSize; line += 64) __builtin_prefetch(next.data + line);
    }
    if (!IsDataPageOf(page_, tdef_)) continue;  // stale map bits name other pages
    page_.U16(kDataRowCount, &slots_);
    return true;
  }
}

bool RowCursor::FollowMoved() {
  // A moved row: the slot holds a pointer to where the row now lives.
  uint32_t pointer = 0;
  ByteSpan other;
  size_t start = 0, end = 0;
  uint16_t flags = 0;
  if (!row_.U32(0, &pointer)) {
    status_ = Status::Corruption(PagePrefix(pageNumber_) + "bad row pointer");
  } else if (!(status_ = file_.Page(pointer >> 8, &other)).ok()) {
  } else if (!IsDataPageOf(other, tdef_) ||
             !RowBounds(other, pointer & 0xFF, &start, &end, &flags)) {
    status_ = Status::Corruption(PagePrefix(pageNumber_) + "moved row points nowhere");
  } else {
    row_ = other.Sub(start, end - start);
    return true;
  }
  slot_ = slots_;
  return false;
}

}  // namespace qunbot::jet
