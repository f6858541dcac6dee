// Reading rows: the row layout and long values. Part of Database.
#include <algorithm>
#include <cstring>
#include <set>

#include "storage/jet/bytes.h"
#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/text_codec.h"

namespace qunbot::jet {

// Row layout: docs/jet4-format.md, "Row".
Status Database::DecodeRow(const TableDef& table, ByteSpan b, Row* row) {
  row->assign(table.columns.size(), Value());
  uint16_t rowCols = 0;
  if (!b.U16(0, &rowCols)) return Status::Corruption("row too short");
  size_t maskLength = (rowCols + 7) / 8;
  if (b.size < 2 + maskLength) return Status::Corruption("row shorter than its null mask");
  size_t maskAt = b.size - maskLength;
  auto present = [&](uint16_t number) {
    return number < rowCols && (b.data[maskAt + number / 8] >> (number % 8) & 1);
  };
  uint16_t varLen = 0, eod = 0;
  std::vector<uint16_t> varOffsets;
  if (table.varCols > 0) {
    if (!b.U16(maskAt - 2, &varLen) || maskAt < 4 + 2 * static_cast<size_t>(varLen) ||
        !b.U16(maskAt - 4 - 2 * static_cast<size_t>(varLen), &eod)) {
      return Status::Corruption("bad variable-column table");
    }
    varOffsets.resize(varLen);
    for (uint16_t j = 0; j < varLen; ++j) b.U16(maskAt - 4 - 2 * static_cast<size_t>(j), &varOffsets[j]);
  }
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    Value& v = (*row)[i];
    if (c.type == kBool) {
      v.kind = Value::Kind::kBool;
      v.integer = present(c.number) ? 1 : 0;
      continue;
    }
    if (!present(c.number)) continue;
    ByteSpan data;
    if (c.IsFixed()) {
      data = b.Sub(2 + static_cast<size_t>(c.fixedOffset), c.length);
      if (data.data == nullptr) return Status::Corruption("fixed column past the row's end");
    } else {
      if (c.varIndex >= varLen) continue;
      size_t from = varOffsets[c.varIndex];
      size_t to = c.varIndex + 1 < varLen ? varOffsets[c.varIndex + 1] : eod;
      if (from > to || to > maskAt) return Status::Corruption("variable column past the row's end");
      data = b.Sub(from, to - from);
    }
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    switch (c.type) {
      case kByte:
        data.U8(0, &u8);
        v = Value::Int(u8);
        break;
      case kInt:
        data.U16(0, &u16);
        v = Value::Int(static_cast<int16_t>(u16));
        break;
      case kLong:
        data.U32(0, &u32);
        v = Value::Int(static_cast<int32_t>(u32));
        break;
      case kMoney:
        data.U64(0, &u64);
        v.kind = Value::Kind::kFloat;
        v.number = static_cast<double>(static_cast<int64_t>(u64)) / 10000.0;
        break;
      case kFloat: {
        data.U32(0, &u32);
        float f;
        std::memcpy(&f, &u32, sizeof f);
        v.kind = Value::Kind::kFloat;
        v.number = f;
        break;
      }
      case kDouble:
      case kDateTime:
        data.F64(0, &v.number);
        v.kind = c.type == kDouble ? Value::Kind::kFloat : Value::Kind::kDate;
        break;
      case kText:
        v = Value::Text(DecodeJetText(data));
        break;
      case kMemo:
      case kOle: {
        std::string bytes;
        Status s = ReadLongValue(data, &bytes);
        if (!s.ok()) return s;
        if (c.type == kMemo) {
          v = Value::Text(DecodeJetText(SpanOf(bytes)));
        } else {
          v.kind = Value::Kind::kBytes;
          v.bytes = std::move(bytes);
        }
        break;
      }
      default:
        v.kind = Value::Kind::kBytes;
        v.bytes = std::string(reinterpret_cast<const char*>(data.data), data.size);
        break;
    }
  }
  return Status::Ok();
}

// Long values (memo, OLE): docs/jet4-format.md, "Long values".
Status Database::ReadLongValue(ByteSpan header, std::string* out) {
  out->clear();
  uint32_t lengthAndType = 0, pointer = 0;
  if (!header.U32(0, &lengthAndType) || !header.U32(4, &pointer)) {
    return Status::Corruption("short long-value header");
  }
  size_t length = lengthAndType & 0x3FFFFFFF;
  uint8_t kind = static_cast<uint8_t>(lengthAndType >> 24) & 0xC0;
  if (kind == 0x80) {
    ByteSpan inline_ = header.Sub(12, std::min(length, header.size >= 12 ? header.size - 12 : 0));
    out->assign(reinterpret_cast<const char*>(inline_.data), inline_.size);
    return Status::Ok();
  }
  std::string page;
  std::set<uint32_t> seen;
  while (pointer != 0 && out->size() < length) {
    if (!seen.insert(pointer).second) return Status::Corruption("long value chain loops");
    Status s = file_.Read(pointer >> 8, &page);
    if (!s.ok()) return s;
    size_t start = 0, end = 0;
    uint16_t flags = 0;
    if (page[0] != 0x01 || !RowBounds(page, pointer & 0xFF, &start, &end, &flags)) {
      return Status::Corruption(PagePrefix(pointer >> 8) + "bad long value row");
    }
    ByteSpan part = SpanOf(page).Sub(start, end - start);
    if (kind == 0x40) {
      out->append(reinterpret_cast<const char*>(part.data), std::min(part.size, length));
      return Status::Ok();
    }
    if (!part.U32(0, &pointer)) return Status::Corruption("short long value row");
    out->append(reinterpret_cast<const char*>(part.data) + 4,
                std::min(part.size - 4, length - out->size()));
  }
  return Status::Ok();
}

}  // namespace qunbot::jet
