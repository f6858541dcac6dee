#include "storage/jet/index_key.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "storage/jet/general_text_key.h"
#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

constexpr uint8_t kAscendingFlag = 0x7F;
constexpr uint8_t kAscendingNull = 0x00;

const Column* ColumnNumbered(const TableDef& table, uint16_t number, size_t* position) {
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (table.columns[i].number == number) {
      *position = i;
      return &table.columns[i];
    }
  }
  return nullptr;
}

std::string Name(const Column& c) { return "column \"" + Utf16ToUtf8(c.name) + "\""; }

Status CanKey(const Column& c) {
  switch (c.type) {
    case kBool:
    case kByte:
    case kInt:
    case kLong:
    case kMoney:
    case kFloat:
    case kDouble:
    case kDateTime:
      return Status::Ok();
    case kText:
    case kMemo:
      if (c.misc == kGeneralSortOrder && (c.miscExt >> 8) == kGeneralLegacyVersion)
        return Status::Ok();
      return Status::NotSupported(Name(c) + " is indexed under sort order " +
                                  std::to_string(c.misc) + " version " +
                                  std::to_string(c.miscExt >> 8) +
                                  "; the engine keys text in the General order (1033/0) only");
    default:
      return Status::NotSupported(Name(c) +
                                  " is of a type whose index keys the engine cannot make");
  }
}

// Big-endian bytes of the low `size` bytes of `v`.
std::string BigEndian(uint64_t v, size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[size - 1 - i] = static_cast<char>(v >> (8 * i) & 0xFF);
  return out;
}

// The IEEE bits of a float or double, big-endian.
template <typename Float>
std::string IeeeBigEndian(Float value) {
  using Bits = std::conditional_t<sizeof(Float) == 4, uint32_t, uint64_t>;
  Bits bits;
  std::memcpy(&bits, &value, sizeof bits);
  return BigEndian(bits, sizeof bits);
}

int64_t IntegerOf(const Value& v) {
  int64_t i = 0;
  return WholeNumberOf(v, &i) ? i : static_cast<int64_t>(std::llround(NumberOf(v)));
}

// The ascending value bytes of a non-null value (text keys are made apart).
std::string ValueBytes(const Column& c, const Value& v) {
  std::string b;
  switch (c.type) {
    case kByte:
      return BigEndian(static_cast<uint64_t>(IntegerOf(v)), 1);
    case kInt:
      b = BigEndian(static_cast<uint64_t>(IntegerOf(v)), 2);
      break;
    case kLong:
      b = BigEndian(static_cast<uint64_t>(IntegerOf(v)), 4);
      break;
    case kMoney: {
      int64_t units = 0;  // stored as units of 1/10,000
      MoneyUnitsOf(v, &units);
      b = BigEndian(static_cast<uint64_t>(units), 8);
      break;
    }
    case kFloat:
      b = IeeeBigEndian(static_cast<float>(NumberOf(v)));
      break;
    default:
      b = IeeeBigEndian(NumberOf(v));
      break;  // Double, Date/Time
  }
  // Integers: the sign bit flipped. Floating point: positive numbers get the sign bit flipped,
  // negative ones every bit, so that both sort below the positive ones in reverse magnitude.
  bool floating = c.type == kFloat || c.type == kDouble || c.type == kDateTime;
  if (floating && (static_cast<uint8_t>(b[0]) & 0x80)) {
    for (char& x : b) x = static_cast<char>(~x);
  } else {
    b[0] = static_cast<char>(b[0] ^ 0x80);
  }
  return b;
}

// The key column `k`: its definition and its position in a row, when the engine can key it.
Status KeyColumnOf(const TableDef& table, const RealIndex::KeyColumn& k, const Column** column,
                   size_t* position) {
  *column = ColumnNumbered(table, k.number, position);
  if (*column == nullptr) return Status::Corruption("index names a column the table lacks");
  return CanKey(**column);
}

}  // namespace

bool KeyColumnsNull(const TableDef& table, const RealIndex& index, const Row& row) {
  for (const RealIndex::KeyColumn& k : index.columns) {
    size_t position = 0;
    const Column* c = ColumnNumbered(table, k.number, &position);
    if (c != nullptr && c->type != kBool && position < row.size() && !row[position].IsNull())
      return false;
  }
  return true;
}

Status CanMakeKeys(const TableDef& table, const RealIndex& index) {
  if (index.columns.empty()) return Status::NotSupported("index without key columns");
  for (const RealIndex::KeyColumn& k : index.columns) {
    const Column* c = nullptr;
    size_t position = 0;
    Status s = KeyColumnOf(table, k, &c, &position);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

Status IndexKey(const TableDef& table, const RealIndex& index, const Row& row, std::string* key) {
  key->clear();
  for (const RealIndex::KeyColumn& k : index.columns) {
    const Column* c = nullptr;
    size_t position = 0;
    Status s = KeyColumnOf(table, k, &c, &position);
    if (!s.ok()) return s;
    const Value none;
    const Value& v = position < row.size() ? row[position] : none;
    const size_t start = key->size();
    if (c->type == kBool) {
      // No flag byte: true is 00 and false (or null) FF, ascending.
      bool set = (v.kind == Value::Kind::kBool || v.kind == Value::Kind::kInt) && v.integer != 0;
      key->push_back(set ? '\x00' : '\xFF');
    } else if (v.IsNull()) {
      key->push_back(static_cast<char>(kAscendingNull));
    } else if (c->type == kText || c->type == kMemo) {
      if (v.kind != Value::Kind::kText)
        return Status::InvalidArgument("value does not suit " + Name(*c));
      key->push_back(static_cast<char>(k.ascending ? kAscendingFlag : ~kAscendingFlag));
      AppendGeneralLegacyTextKey(v.text, k.ascending, key);
      continue;  // the text key inverts itself for a descending column
    } else {
      key->push_back(static_cast<char>(kAscendingFlag));
      *key += ValueBytes(*c, v);
    }
    if (!k.ascending) {
      for (size_t i = start; i < key->size(); ++i) (*key)[i] = static_cast<char>(~(*key)[i]);
    }
  }
  return Status::Ok();
}

}  // namespace qunbot::jet
