// TextColumns: chosen columns of a table, found by name, read from a row's bytes as code page
// 936 texts, and compared with such texts without converting the row.
//
// One per walk; not thread-safe (the store uses it under its lock). Text columns are converted
// straight from their stored bytes through the code page table into reused buffers; a column of
// another type is decoded and given its plain rendering. A name the table lacks reads as empty.
#ifndef QUNBOT_STORAGE_TEXT_COLUMNS_H_
#define QUNBOT_STORAGE_TEXT_COLUMNS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "storage/jet/database.h"
#include "storage/jet/row_fields.h"

namespace qunbot {

// A code page 936 text as one code per character (Cp936Table::Code's form), for comparisons.
std::vector<uint16_t> CharacterCodes(const std::string& gbk);

class TextColumns {
 public:
  TextColumns(jet::Database& db, const jet::TableDef& table,
              const std::vector<std::u16string>& names);

  // Takes a row's bytes (from Database::ScanRows); then Text() and Equals() read it.
  jet::Status SetRow(jet::ByteSpan row);
  // Column k as a text (empty when null or missing); valid until the next SetRow.
  const std::string& Text(size_t k);
  // Whether column k reads as the text whose CharacterCodes are `codes`.
  bool Equals(size_t k, const std::vector<uint16_t>& codes);

 private:
  jet::Database& db_;
  const jet::TableDef& table_;
  std::vector<int> columns_;  // index into table_.columns, or -1
  std::vector<const jet::Column*> textColumns_;  // per chosen column: the column when it is Text
  jet::ByteSpan row_;
  jet::RowFields fields_;
  std::vector<std::string> texts_;
  jet::Row decoded_;  // for columns that are not text
};

}  // namespace qunbot

#endif  // QUNBOT_STORAGE_TEXT_COLUMNS_H_
