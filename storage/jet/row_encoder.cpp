#include "storage/jet/row_encoder.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "storage/jet/bytes.h"
#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

std::string Name(const Column& c) { return "column \"" + Utf16ToUtf8(c.name) + "\""; }

// The fixed bytes of a value; false when the value does not suit the column.
bool FixedBytes(const Column& c, const Value& v, std::string* out) {
  out->assign(c.length, '\0');
  const bool number = v.kind == Value::Kind::kInt || v.kind == Value::Kind::kFloat ||
                      v.kind == Value::Kind::kDate || v.kind == Value::Kind::kBool;
  if (c.type >= kByte && c.type <= kDateTime && !number) return false;
  int64_t i = v.kind == Value::Kind::kFloat || v.kind == Value::Kind::kDate
                  ? static_cast<int64_t>(v.number)
                  : v.integer;
  double d = v.kind == Value::Kind::kInt ? static_cast<double>(v.integer) : v.number;
  switch (c.type) {
    case kByte:
      if (i < 0 || i > 255 || c.length < 1) return false;
      Put8(*out, 0, static_cast<uint32_t>(i));
      return true;
    case kInt:
      if (i < -32768 || i > 32767 || c.length < 2) return false;
      Put16(*out, 0, static_cast<uint32_t>(i));
      return true;
    case kLong:
      if (i < INT32_MIN || i > INT32_MAX || c.length < 4) return false;
      Put32(*out, 0, static_cast<uint32_t>(i));
      return true;
    case kMoney:
      if (c.length < 8) return false;
      Put64(*out, 0, static_cast<uint64_t>(static_cast<int64_t>(d * 10000.0)));
      return true;
    case kFloat: {
      if (c.length < 4) return false;
      float f = static_cast<float>(d);
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      Put32(*out, 0, bits);
      return true;
    }
    case kDouble:
    case kDateTime:
      if (c.length < 8) return false;
      PutF64(*out, 0, d);
      return true;
    default:
      if (v.kind != Value::Kind::kBytes || v.bytes.size() > c.length) return false;
      std::memcpy(out->data(), v.bytes.data(), v.bytes.size());
      return true;
  }
}

bool VariableBytes(const Column& c, const Value& v, std::string* out) {
  switch (c.type) {
    case kText:
      if (v.kind != Value::Kind::kText || v.text.size() * 2 > c.length) return false;
      *out = EncodeJetText(v.text, c.IsCompressedText());
      return true;
    case kMemo: {
      if (v.kind != Value::Kind::kText) return false;
      std::string text = EncodeJetText(v.text, c.IsCompressedText());
      out->assign(12, '\0');
      Put32(*out, 0, static_cast<uint32_t>(text.size()) | 0x80000000u);
      *out += text;
      return true;
    }
    case kOle:
      if (v.kind != Value::Kind::kBytes) return false;
      out->assign(12, '\0');
      Put32(*out, 0, static_cast<uint32_t>(v.bytes.size()) | 0x80000000u);
      *out += v.bytes;
      return true;
    default:
      if (v.kind != Value::Kind::kBytes || v.bytes.size() > c.length) return false;
      *out = v.bytes;
      return true;
  }
}

}  // namespace

Status EncodeRow(const TableDef& table, const Row& values, std::string* row) {
  uint16_t columnCount = table.maxCols;
  size_t fixedSize = 0;
  uint16_t varSlots = table.varCols;
  for (const Column& c : table.columns) {
    columnCount = std::max<uint16_t>(columnCount, c.number + 1);
    if (c.IsFixed() && c.type != kBool) {
      fixedSize = std::max<size_t>(fixedSize, c.fixedOffset + static_cast<size_t>(c.length));
    }
    if (!c.IsFixed()) varSlots = std::max<uint16_t>(varSlots, c.varIndex + 1);
  }
  std::string mask((columnCount + 7) / 8, '\0');
  std::string fixed(fixedSize, '\0');
  std::map<uint16_t, std::string> variable;  // by slot
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    const Value v = i < values.size() ? values[i] : Value();
    bool present = !v.IsNull();
    if (c.type == kBool) present = v.kind == Value::Kind::kBool || v.kind == Value::Kind::kInt
                                       ? v.integer != 0
                                       : false;
    if (present) mask[c.number / 8] = static_cast<char>(mask[c.number / 8] | 1 << (c.number % 8));
    if (!present || c.type == kBool) continue;
    std::string bytes;
    bool ok = c.IsFixed() ? FixedBytes(c, v, &bytes) : VariableBytes(c, v, &bytes);
    if (!ok) return Status::InvalidArgument("value does not suit " + Name(c));
    if (c.IsFixed()) {
      std::memcpy(fixed.data() + c.fixedOffset, bytes.data(), bytes.size());
    } else {
      variable[c.varIndex] = std::move(bytes);
    }
  }
  std::string out;
  Add16(out, columnCount);
  out += fixed;
  if (varSlots > 0) {
    std::vector<uint16_t> offsets(varSlots);
    for (uint16_t j = 0; j < varSlots; ++j) {
      offsets[j] = static_cast<uint16_t>(out.size());
      auto it = variable.find(j);
      if (it != variable.end()) out += it->second;
      if (out.size() > kMaxRowSize) return Status::InvalidArgument("row does not fit a page");
    }
    Add16(out, static_cast<uint32_t>(out.size()));  // end of the variable data
    for (uint16_t j = varSlots; j-- > 0;) Add16(out, offsets[j]);
    Add16(out, varSlots);
  }
  out += mask;
  if (out.size() > kMaxRowSize) return Status::InvalidArgument("row does not fit a page");
  *row = std::move(out);
  return Status::Ok();
}

}  // namespace qunbot::jet
