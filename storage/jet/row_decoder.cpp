// Reading rows: the row layout. Part of Database.
#include <cstring>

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
  // Parse fails before any value is touched; otherwise decoding stops at the first column that
  // fails and returns its status.
  row->resize(table.columns.size());
  RowFields fields;
  Status s = fields.Parse(table, b);
  for (size_t i = 0; s.ok() && i < table.columns.size(); ++i)
    s = DecodeValue(table.columns[i], fields, &(*row)[i]);
  return s;
}

Status Database::DecodeValue(const Column& c, const RowFields& fields, Value* value) {
  Value& v = *value;
  // Starting from null means an absent field reads as null; clear() keeps the buffers' capacity.
  v.kind = Value::Kind::kNull;
  v.text.clear();
  v.bytes.clear();
  // A bool has no stored bytes: its null-mask bit is the value, so it is never null.
  if (c.type == kBool) {
    v.kind = Value::Kind::kBool;
    v.integer = fields.Present(c.number) ? 1 : 0;
    return Status::Ok();
  }
  ByteSpan data;
  bool present = false;
  Status s = fields.Get(c, &data, &present);
  // An absent field stays null with Ok.
  if (!s.ok() || !present) return s;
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
      // The cast sign-extends: 0xFFFF becomes -1.
      SetInt(v, static_cast<int16_t>(u16));
      break;
    case kLong:
      data.U32(0, &u32);
      SetInt(v, static_cast<int32_t>(u32));
      break;
    case kMoney:
      data.U64(0, &u64);
      v.kind = Value::Kind::kMoney;
      // Kept as the raw 64-bit integer.
      v.integer = static_cast<int64_t>(u64);
      break;
    case kFloat: {
      data.U32(0, &u32);
      float f;
      // memcpy reinterprets the four bytes as a float.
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
    case kOle: {
      std::string longValue;
      // Memo and OLE fields hold a long-value reference; ReadLongValue turns it into the value's
      // bytes.
      s = ReadLongValue(data, &longValue);
      if (!s.ok()) return s;
      if (c.type == kMemo) {
        v.kind = Value::Kind::kText;
        DecodeJetText(SpanOf(longValue), &v.text);
      } else {
        v.kind = Value::Kind::kBytes;
        v.bytes = std::move(longValue);
      }
      break;
    }
    default:
      // Any other type comes back as its raw stored bytes.
      v.kind = Value::Kind::kBytes;
      v.bytes.assign(reinterpret_cast<const char*>(data.data), data.size);
      break;
  }
  return Status::Ok();
}

}  // namespace qunbot::jet
