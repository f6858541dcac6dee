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
  }
}

jet::Status TextColumns::SetRow(jet::ByteSpan row) {
  row_ = row;
  decoded_.clear();
  return fields_.Parse(table_, row);
}

const std::string& TextColumns::Text(size_t k) {
  std::string& text = texts_[k];
  text.clear();
  if (columns_[k] < 0) return text;
  const jet::Column& c = table_.columns[columns_[k]];
  if (c.type == jet::kText) {
    jet::ByteSpan data;
    bool present = false;
    if (fields_.Get(c, &data, &present).ok() && present) jet::AppendJetTextAsGbk(data, &text);
    return text;
  }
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
  if (!fields_.Get(c, &data, &present).ok()) return false;
  const jet::Cp936Table& table = jet::Cp936Table::Get();
  const uint8_t* p = data.data;
  const uint8_t* end = p + data.size;
  size_t n = 0;
  if (data.size < 2 || p[0] != 0xFF || p[1] != 0xFE) {
    // Plain UCS-2: one character per two bytes, so the length tells most rows apart at once.
    if (data.size / 2 != codes.size()) return false;
    for (; n < codes.size(); ++n, p += 2) {
      if (table.Code(static_cast<char16_t>(p[0] | p[1] << 8)) != codes[n]) return false;
    }
    return true;
  }
  bool compressed = true;
  for (p += 2; p < end;) {
    char16_t unit;
    if (*p == 0) {
      compressed = !compressed;
      ++p;
      continue;
    }
    if (compressed) {
      unit = *p++;
    } else {
      if (p + 1 >= end) break;
      unit = static_cast<char16_t>(p[0] | p[1] << 8);
      p += 2;
    }
    if (n >= codes.size() || table.Code(unit) != codes[n++]) return false;
  }
  return n == codes.size();
}

}  // namespace qunbot
