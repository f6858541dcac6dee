// Reading rows: the row layout and long values. Part of Database.
#include <algorithm>
#include <cstring>
#include <set>

#include "storage/jet/bytes.h"
#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/row_fields.h"
#include "storage/jet/text_codec.h"

namespace qunbot::jet {

namespace {

void SetInt(Value& v, int64_t i) {
  v.kind = Value::Kind::kInt;
  v.integer = i;
}

}  // namespace

// Row layout: docs/jet4-format.md, "Row". Values are overwritten in place, so their text and
// byte buffers are reused from row to row.
Status Database::DecodeRow(const TableDef& table, ByteSpan b, Row* row) {
  row->resize(table.columns.size());
  RowFields fields;
  Status s = fields.Parse(table, b);
  if (!s.ok()) return s;
  std::string longValue;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    Value& v = (*row)[i];
    v.kind = Value::Kind::kNull;
    v.text.clear();
    v.bytes.clear();
    if (c.type == kBool) {
      v.kind = Value::Kind::kBool;
      v.integer = fields.Present(c.number) ? 1 : 0;
      continue;
    }
    ByteSpan data;
    bool present = false;
    s = fields.Get(c, &data, &present);
    if (!s.ok()) return s;
    if (!present) continue;
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    switch (c.type) {
      case kByte:
        data.U8(0, &u8);
        SetInt(v, u8);
        break;
      case kInt:
        data.U16(0, &u16);
        SetInt(v, static_cast<int16_t>(u16));
        break;
      case kLong:
        data.U32(0, &u32);
        SetInt(v, static_cast<int32_t>(u32));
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
        v.kind = Value::Kind::kText;
        DecodeJetText(data, &v.text);
        break;
      case kMemo:
      case kOle:
        s = ReadLongValue(data, &longValue);
        if (!s.ok()) return s;
        if (c.type == kMemo) {
          v.kind = Value::Kind::kText;
          DecodeJetText(SpanOf(longValue), &v.text);
        } else {
          v.kind = Value::Kind::kBytes;
          v.bytes = longValue;
        }
        break;
      default:
        v.kind = Value::Kind::kBytes;
        v.bytes.assign(reinterpret_cast<const char*>(data.data), data.size);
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
  ByteSpan page;
  std::set<uint32_t> seen;
  while (pointer != 0 && out->size() < length) {
    if (!seen.insert(pointer).second) return Status::Corruption("long value chain loops");
    Status s = file_.Page(pointer >> 8, &page);
    if (!s.ok()) return s;
    size_t start = 0, end = 0;
    uint16_t flags = 0;
    if (page.data[0] != 0x01 || !RowBounds(page, pointer & 0xFF, &start, &end, &flags)) {
      return Status::Corruption(PagePrefix(pointer >> 8) + "bad long value row");
    }
    ByteSpan part = page.Sub(start, end - start);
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
