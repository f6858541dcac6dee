/*
 * Builds one row's bytes from values: each present value is turned into stored bytes, fixed ones
 * copied into the fixed area at the column's offset, variable ones kept by variable slot, and
 * presence set in a null mask. EncodeRow then sizes the row, moves the largest memo and OLE values
 * out until it fits kMaxRowSize, and writes column count, fixed area, variable data, end offset,
 * offset table in reverse slot order, slot count and mask. Spilled values return with where their
 * header stands, for the caller to complete.
 */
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
  // Starts zero-filled at the column's length, so shorter stored forms are padded with zeros.
  out->assign(c.length, '\0');
  // Every type from kByte to kDateTime needs a numeric value.
  if (c.type >= kByte && c.type <= kDateTime && !IsNumber(v)) return false;
  int64_t i = 0;
  // whole is false for a value with a fraction, which every integer case refuses.
  const bool whole = WholeNumberOf(v, &i);
  switch (c.type) {
    case kByte:
      // Each case also refuses a column too short for its type.
      if (!whole || i < 0 || i > 255 || c.length < 1) return false;
      Put8(*out, 0, static_cast<uint32_t>(i));
      return true;
    case kInt:
      if (!whole || i < -32768 || i > 32767 || c.length < 2) return false;
      Put16(*out, 0, static_cast<uint32_t>(i));
      return true;
    case kLong:
      if (!whole || i < INT32_MIN || i > INT32_MAX || c.length < 4) return false;
      Put32(*out, 0, static_cast<uint32_t>(i));
      return true;
    case kMoney: {
      int64_t units = 0;
      if (c.length < 8 || !MoneyUnitsOf(v, &units)) return false;
      Put64(*out, 0, static_cast<uint64_t>(units));
      return true;
    }
    case kFloat: {
      if (c.length < 4) return false;
      float f = static_cast<float>(NumberOf(v));
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      Put32(*out, 0, bits);
      return true;
    }
    case kDouble:
    case kDateTime:
      if (c.length < 8) return false;
      PutF64(*out, 0, NumberOf(v));
      return true;
    case kText: {
      // A fixed-length text: UCS-2, padded with blanks to the column's length.
      if (v.kind != Value::Kind::kText || 2 * v.text.size() > c.length) return false;
      *out = EncodeUcs2(v.text + std::u16string((c.length - 2 * v.text.size()) / 2, u' '));
      // An odd length, such as 9, gets 2 blanks (8 bytes) and then one zero byte.
      out->resize(c.length, '\0');
      return true;
    }
    default:
      // Any other fixed type takes raw bytes up to the column's length.
      if (v.kind != Value::Kind::kBytes || v.bytes.size() > c.length) return false;
      std::memcpy(out->data(), v.bytes.data(), v.bytes.size());
      return true;
  }
}

bool IsLongValue(const Column& c) { return c.type == kMemo || c.type == kOle; }

// The stored bytes of a variable value; for a memo or OLE value, the value itself (its header
// comes later, once it is known whether it stays in the row).
bool VariableBytes(const Column& c, const Value& v, std::string* out) {
  switch (c.type) {
    case kText:
      // The limit counts two bytes per unit, compressed or not.
      if (v.kind != Value::Kind::kText || v.text.size() * 2 > c.length) return false;
      *out = EncodeJetText(v.text, c.IsCompressedText());
      return true;
    // A memo has no length limit here; only the row size check below bounds it.
    case kMemo:
      if (v.kind != Value::Kind::kText) return false;
      *out = EncodeJetText(v.text, c.IsCompressedText());
      return true;
    case kOle:
      if (v.kind != Value::Kind::kBytes) return false;
      *out = v.bytes;
      return true;
    default:
      if (v.kind != Value::Kind::kBytes || v.bytes.size() > c.length) return false;
      *out = v.bytes;
      return true;
  }
}

// A long value's header: its length and kind (80: the value follows in the row), then, for a
// value elsewhere, the row pointer the caller fills in.
std::string LongValueHeader(size_t length, bool inRow) {
  std::string header(kLongValueHeader, '\0');
  // Top bit set marks a value in the row: 300 bytes in the row give 0x8000012C; the other 8 bytes
  // stay zero.
  Put32(header, 0, static_cast<uint32_t>(length) | (inRow ? 0x80000000u : 0));
  return header;
}

}  // namespace

Status EncodeRow(const TableDef& table, const Row& values, std::string* row,
                 std::vector<LongValueSpill>* spills) {
  spills->clear();
  // Both counts start at the table's own and grow to cover the highest column number and variable
  // slot.
  uint16_t columnCount = table.maxCols;
  size_t fixedSize = 0;
  uint16_t varSlots = table.varCols;
  for (const Column& c : table.columns) {
    columnCount = std::max<uint16_t>(columnCount, c.number + 1);
    // A bool takes no fixed bytes; its value lives in the mask.
    if (c.IsFixed() && c.type != kBool) {
      fixedSize = std::max<size_t>(fixedSize, c.fixedOffset + static_cast<size_t>(c.length));
    }
    if (!c.IsFixed()) varSlots = std::max<uint16_t>(varSlots, c.varIndex + 1);
  }
  // One bit per column: 10 columns need 2 bytes.
  std::string mask((columnCount + 7) / 8, '\0');
  std::string fixed(fixedSize, '\0');
  std::map<uint16_t, std::pair<size_t, std::string>> variable;  // by slot: column, bytes
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    // A copy, so a missing value reads as null.
    const Value v = i < values.size() ? values[i] : Value();
    bool present = !v.IsNull();
    if (c.type == kBool)
      present = (v.kind == Value::Kind::kBool || v.kind == Value::Kind::kInt) && v.integer != 0;
    if (present) mask[c.number / 8] = static_cast<char>(mask[c.number / 8] | 1 << (c.number % 8));
    if (!present || c.type == kBool) continue;
    if (v.kind == Value::Kind::kText && !StoredTextReadsBack(v.text)) {
      return Status::InvalidArgument(
          Name(c) + ": a text that begins with U+FEFF cannot hold a character U+xx00");
    }
    std::string bytes;
    bool ok = c.IsFixed() ? FixedBytes(c, v, &bytes) : VariableBytes(c, v, &bytes);
    if (!ok) return Status::InvalidArgument("value does not suit " + Name(c));
    if (c.IsFixed()) {
      std::memcpy(fixed.data() + c.fixedOffset, bytes.data(), bytes.size());
    } else {
      // Kept by slot in a sorted map, so the offset loop below meets slots in order.
      variable[c.varIndex] = {i, std::move(bytes)};
    }
  }
  // Long values stay in the row while it fits a page; the largest leave it first.
  const size_t overhead =
      2 + fixed.size() + (varSlots > 0 ? 4 + 2 * static_cast<size_t>(varSlots) : 0) + mask.size();
  // 2 for the column count, the fixed area, with variable columns 2 for the end offset, 2 for the
  // slot count and 2 per slot, and the mask: fixed 8, 3 slots, 1-byte mask give 21.
  size_t size = overhead;
  std::vector<std::pair<size_t, uint16_t>> longValues;  // stored size, slot
  for (const auto& [slot, value] : variable) {
    const bool isLong = IsLongValue(table.columns[value.first]);
    // Long values are counted with their 12-byte header.
    size += value.second.size() + (isLong ? kLongValueHeader : 0);
    if (isLong) longValues.push_back({value.second.size(), slot});
  }
  // Largest first; equal sizes take the higher slot first.
  std::sort(longValues.rbegin(), longValues.rend());
  std::vector<uint16_t> leaving;
  // A leaving value takes only its bytes off, as its header stays. Example: size 5,000 with long
  // values of 3,000 and 1,500: after the first, 2,000 fits and only one leaves.
  for (const auto& [bytes, slot] : longValues) {
    if (size <= kMaxRowSize) break;
    size -= bytes;
    leaving.push_back(slot);
  }
  // Even with every long value spilled.
  if (size > kMaxRowSize) return Status::InvalidArgument("row does not fit a page");
  std::string out;
  Add16(out, columnCount);
  out += fixed;
  if (varSlots > 0) {
    std::vector<uint16_t> offsets(varSlots);
    for (uint16_t j = 0; j < varSlots; ++j) {
      // A slot's offset is where its bytes start; an empty slot shares the next offset, so its
      // length is zero.
      offsets[j] = static_cast<uint16_t>(out.size());
      auto it = variable.find(j);
      if (it == variable.end()) continue;
      auto& [column, bytes] = it->second;
      if (!IsLongValue(table.columns[column])) {
        out += bytes;
      } else if (std::find(leaving.begin(), leaving.end(), j) == leaving.end()) {
        out += LongValueHeader(bytes.size(), true) + bytes;
      } else {
        // headerAt is taken before the header is appended, so it is the header's position.
        spills->push_back({column, std::move(bytes), out.size()});
        // The full value's length with the top bit clear.
        out += LongValueHeader(spills->back().bytes.size(), false);
      }
    }
    // Lets the last slot's length be derived like the others.
    Add16(out, static_cast<uint32_t>(out.size()));  // end of the variable data
    // Offsets go in last slot first.
    for (uint16_t j = varSlots; j-- > 0;) Add16(out, offsets[j]);
    // The slot count sits just before the mask, where RowFields::Parse reads it.
    Add16(out, varSlots);
  }
  out += mask;
  *row = std::move(out);
  return Status::Ok();
}

}  // namespace qunbot::jet
