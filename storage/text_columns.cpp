#include "storage/text_columns.h"

#include "storage/jet/cp936_table.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/value_format.h"

namespace qunbot {

std::vector<uint16_t> CharacterCodes(const std::string& gbk) {
  std::vector<uint16_t> codes;
  for (size_t i = 0; i < gbk.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(gbk[i]);
    if (b >= 0x81 && b <= 0xFE && i + 1 < gbk.size()) {
      codes.push_back(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(gbk[++i])));
    } else {
      codes.push_back(b);
    }
  }
  return codes;
}

TextColumns::TextColumns(jet::Database& db, const jet::TableDef& table,
                         const std::vector<std::u16string>& names)
    : db_(db), table_(table), texts_(names.size()) {
  for (const std::u16string& name : names) {
    int found = -1;
    for (size_t i = 0; i < table.columns.size(); ++i) {
      if (table.columns[i].name == name) found = static_cast<int>(i);
    }
    columns_.push_back(found);
    textColumns_.push_back(found >= 0 && table.columns[found].type == jet::kText ? &table.columns[found] : nullptr);
  }
}

jet::Status TextColumns::SetRow(jet::ByteSpan row) {
  row_ = row;
  decoded_.clear();
  return fields_.Parse(table_, row);
}

const std::string& TextColumns::Text(size_t k) {
  std::string& text = texts_[k];
  if (const jet::Column* c = textColumns_[k]) {
    jet::ByteSpan data;
    bool present = false;
    if (fields_.Find(*c, &data, &present) && present) {
      jet::JetTextAsGbk(data, &text);
    } else {
      text.clear();
    }
    return text;
  }
  text.clear();
  if (columns_[k] < 0) return text;
  if (decoded_.empty() && !db_.DecodeRow(table_, row_, &decoded_).ok()) return text;
  const jet::Value& v = decoded_[columns_[k]];
  text = v.kind == jet::Value::Kind::kText ? jet::Utf16ToGbk(v.text) : jet::FormatValue(v);
  return text;
}

bool TextColumns::Equals(size_t k, const std::vector<uint16_t>& codes) {
  if (columns_[k] < 0) return codes.empty();
  const jet::Column& c = table_.columns[columns_[k]];
  if (c.type != jet::kText) return CharacterCodes(Text(k)) == codes;
  jet::ByteSpan data;
  bool present = false;
  if (!fields_.Find(c, &data, &present)) return false;
  const jet::Cp936Table& table = jet::Cp936Table::Get();
  // Plain UCS-2 has one character per two bytes, so the length tells most rows apart at once.
  if ((data.size < 2 || data.data[0] != 0xFF || data.data[1] != 0xFE) && data.size / 2 != codes.size()) {
    return false;
  }
  size_t n = 0;
  return jet::ForEachStoredUnit(data, [&](char16_t unit) {
           return n < codes.size() && table.Code(unit) == codes[n++];
         }) &&
         n == codes.size();
}

}  // namespace qunbot
