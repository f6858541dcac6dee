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
  // Column k as a text (empty when null or missing), converted once per row; valid until the
  // next SetRow.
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
  std::vector<std::string> texts_;
  std::vector<bool> converted_;  // per chosen column: texts_ holds this row's text
  jet::Row decoded_;             // for columns that are not text
};

}  // namespace qunbot

#endif  // QUNBOT_STORAGE_TEXT_COLUMNS_H_
