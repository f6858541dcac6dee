/*
 * Reads chosen columns of a row as local text and compares them with local keys. The constructor
 * maps each name to a column index, and to the column itself when it is Text. SetRow must come
 * first on each row, because it parses the row's fields and clears the per-row cache that Text
 * fills. Other types share one full decode of the row.
 */
#include "storage/text_columns.h"

#include <algorithm>
#include <cstring>

#include "net/local_text_codec.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/value_format.h"

namespace qunbot {

TextKey::TextKey(std::string local) : text(std::move(local)) {
  const std::u16string utf16 = LocalToUtf16(text);
  units = utf16.size();
  // Stored text reads as what the codec makes, and that comes back unchanged through UTF-16.
  readable = Utf16ToLocal(utf16) == text;
}

TextColumns::TextColumns(jet::Database& db, const jet::TableDef& table,
                         const std::vector<std::u16string>& names)
    : db_(db), table_(table), texts_(names.size()), converted_(names.size()) {
  for (const std::u16string& name : names) {
    int found = -1;
    for (size_t i = 0; i < table.columns.size(); ++i) {
      // There is no break, so if a name repeats in the table, the last matching column wins.
      if (table.columns[i].name == name) found = static_cast<int>(i);
    }
    columns_.push_back(found);
    textColumns_.push_back(
        found >= 0 && table.columns[found].type == jet::kText ? &table.columns[found] : nullptr);
  }
}

jet::Status TextColumns::SetRow(jet::ByteSpan row) {
  row_ = row;
  decoded_.clear();
  std::fill(converted_.begin(), converted_.end(), false);
  return fields_.Parse(table_, row);
}

const std::string& TextColumns::Text(size_t k) {
  std::string& text = texts_[k];
  if (converted_[k]) return text;
  // The column is marked before converting, so an absent field or a failed decode stays empty for
  // this row.
  converted_[k] = true;
  if (const jet::Column* c = textColumns_[k]) {
    jet::ByteSpan data;
    bool present = false;
    if (fields_.Find(*c, &data, &present) && present) {
      // Written in place: room for four local bytes per stored byte, then cut to the text.
      text.resize(4 * data.size + 1);
      // The codec returns the end of what it wrote, which sets the final length: 6 stored bytes
      // give a 25-byte buffer, then cut to the bytes written.
      text.resize(static_cast<size_t>(jet::PutJetTextAsLocal(data, text.data()) - text.data()));
    } else {
      text.clear();
    }
    return text;
  }
  text.clear();
  if (columns_[k] < 0) return text;
  if (decoded_.empty() && !db_.DecodeRow(table_, row_, &decoded_).ok()) return text;
  const jet::Value& v = decoded_[columns_[k]];
  text = v.kind == jet::Value::Kind::kText ? Utf16ToLocal(v.text) : jet::FormatValue(v);
  return text;
}

bool TextColumns::Equals(size_t k, const TextKey& key) {
  if (columns_[k] < 0) return key.text.empty();
  if (!key.readable) return false;
  const jet::Column* c = textColumns_[k];
  if (c == nullptr) return Text(k) == key.text;
  jet::ByteSpan data;
  bool present = false;
  if (!fields_.Find(*c, &data, &present)) return false;
  // Plain UCS-2 has two bytes per unit, so the length tells most rows apart at once.
  if ((data.size < 2 || data.data[0] != 0xFF || data.data[1] != 0xFE) &&
      data.size / 2 != key.units) {
    // For a 3-unit key, 8 stored bytes without the leading 0xFF 0xFE mean 4 units, and the row is
    // rejected unconverted.
    return false;
  }
  Utf16UnitWriter writer;
  const std::string& want = key.text;
  size_t at = 0;
  char bytes[8];
  auto agrees = [&](const char* end) {
    const size_t n = static_cast<size_t>(end - bytes);
    if (n > want.size() - at || std::memcmp(bytes, want.data() + at, n) != 0) return false;
    at += n;
    return true;
  };
  // Each unit's local bytes are checked as soon as they are made. Finish flushes what the writer
  // still holds, and at == want.size() rejects a row that is only a prefix of the key.
  return jet::ForEachStoredUnit(data,
                                [&](char16_t unit) { return agrees(writer.Put(unit, bytes)); }) &&
         agrees(writer.Finish(bytes)) && at == want.size();
}

}  // namespace qunbot
