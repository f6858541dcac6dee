// TextColumns: chosen columns of a table, found by name, read from a row's bytes as local texts,
// and compared with local texts without converting the row.
//
// One per walk; not thread-safe (the store uses it under its lock). A column is converted when it
// is first read in a row, straight from its stored bytes through the codec into a reused buffer;
// a column of another type is decoded and given its plain rendering. A name the table lacks
// reads as empty.
#ifndef QUNBOT_STORAGE_TEXT_COLUMNS_H_
#define QUNBOT_STORAGE_TEXT_COLUMNS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/database.h"
#include "storage/jet/row_fields.h"

namespace qunbot {

// A local text made ready for TextColumns::Equals.
struct TextKey {
  explicit TextKey(std::string local);
  std::string text;
  size_t units;   // the UTF-16 units of every stored value that reads as `text`
  bool readable;  // false when no stored value reads as `text` (text the codec never makes)
};

class TextColumns {
 public:
  TextColumns(jet::Database& db, const jet::TableDef& table,
              const std::vector<std::u16string>& names);

  // Takes a row's bytes (from Database::ScanRows); then Text() and Equals() read it.
  jet::Status SetRow(jet::ByteSpan row);
  // Column k as local text (empty when null or missing), converted once per row into a buffer
  // of its own; valid until the next SetRow.
  std::string_view View(size_t k);
  // The same text as a string (a copy of the view, made once per row).
  const std::string& Text(size_t k);
  // Whether column k reads as `key`'s text: Text(k) == key.text, decided on the stored units,
  // which are converted only as far as they agree.
  bool Equals(size_t k, const TextKey& key);

 private:
  jet::Database& db_;
  const jet::TableDef& table_;
  std::vector<int> columns_;                     // index into table_.columns, or -1
  std::vector<const jet::Column*> textColumns_;  // per chosen column: the column when it is Text
  jet::ByteSpan row_;
  jet::RowFields fields_;
  // Per chosen column: its text of this row, and whether it was converted (or copied) yet.
  struct Slot {
    std::vector<char> buffer;  // grown as needed, never shrunk: no row resizes it again
    std::string_view view;
    std::string text;
    bool viewed = false;
    bool copied = false;
  };
  std::vector<Slot> slots_;
  jet::Row decoded_;  // for columns that are not text
};

}  // namespace qunbot

#endif  // QUNBOT_STORAGE_TEXT_COLUMNS_H_
