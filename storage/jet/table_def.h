// TableDef: a table's definition as its TDEF page chain gives it, and the column types.
//
// Plain values; any thread. ParseTableDef reads the concatenated definition bytes with bounds
// checks and returns Corruption for a definition that does not fit its bytes.
// Layout: docs/jet4-format.md, "Table definition".
#ifndef QUNBOT_STORAGE_JET_TABLE_DEF_H_
#define QUNBOT_STORAGE_JET_TABLE_DEF_H_

#include <cstdint>
#include <string>
#include <vector>

#include "storage/jet/status.h"

namespace qunbot::jet {

enum ColumnType : uint8_t {
  kBool = 0x01,
  kByte = 0x02,
  kInt = 0x03,
  kLong = 0x04,
  kMoney = 0x05,
  kFloat = 0x06,
  kDouble = 0x07,
  kDateTime = 0x08,
  kBinary = 0x09,
  kText = 0x0A,
  kOle = 0x0B,
  kMemo = 0x0C,
  kGuid = 0x0F,
  kNumeric = 0x10,
};

struct Column {
  uint8_t type = 0;
  uint16_t number = 0;    // bit in the null mask
  uint16_t varIndex = 0;  // slot in the variable-offset table
  uint16_t id = 0;
  uint16_t misc = 0;  // sort order of a text column
  uint16_t miscExt = 0;
  uint8_t flags = 0;         // 0x01 fixed length
  uint8_t extFlags = 0;      // 0x01 compressed text
  uint16_t fixedOffset = 0;  // within the fixed area
  uint16_t length = 0;
  std::u16string name;

  bool IsFixed() const { return (flags & 0x01) != 0; }
  bool IsCompressedText() const { return (extFlags & 0x01) != 0; }
};

// Flags of a physical index.
inline constexpr uint8_t kIndexUnique = 0x01;
inline constexpr uint8_t kIndexIgnoreNulls = 0x02;
inline constexpr uint8_t kIndexRequired = 0x08;
// Column flag: a Long filled by the engine (autonumber).
inline constexpr uint8_t kColumnAutoNumber = 0x04;

// A physical index: the columns of its key and where its pages are.
struct RealIndex {
  struct KeyColumn {
    uint16_t number = 0;  // Column::number
    bool ascending = true;
  };
  std::vector<KeyColumn> columns;
  uint32_t uniqueKeys = 0;    // distinct keys, as the definition's count block says
  uint32_t usedPagesPtr = 0;  // row pointer of the map of its pages
  uint32_t firstPage = 0;     // its root page
  uint8_t flags = 0;          // 01 unique, 02 ignore nulls, 08 required
};

// A logical index: a named view of a physical one.
struct LogicalIndex {
  std::u16string name;
  uint32_t number = 0;
  uint32_t realIndex = 0;
  uint8_t type = 0;  // 01 primary key, 02 foreign key
};

// A memo or OLE column's own page maps: the long-value pages it owns and those with free space.
struct LongValueMaps {
  uint16_t column = 0;  // Column::number
  uint32_t usedPagesPtr = 0;
  uint32_t freePagesPtr = 0;
};

struct TableDef {
  uint32_t page = 0;  // first TDEF page
  uint32_t rowCount = 0;
  uint8_t tableType = 0;
  uint16_t maxCols = 0;
  uint16_t varCols = 0;
  uint32_t indexCount = 0;      // logical indexes
  uint32_t realIndexCount = 0;  // physical indexes
  uint32_t usedPagesPtr = 0;    // row pointer of the owned-pages map
  uint32_t freePagesPtr = 0;    // row pointer of the pages-with-free-space map
  std::vector<Column> columns;  // ordered by Column::number
  // Filled when the definition holds them whole; empty otherwise (rows do not need them).
  std::vector<RealIndex> realIndexes;
  std::vector<LogicalIndex> logicalIndexes;
  // After the indexes, when the definition holds them: the long-value columns' page maps.
  std::vector<LongValueMaps> longValueMaps;
  // The property blob of the table's catalog row (LvProp), when found through the catalog.
  std::string properties;
};

// Offsets inside the first TDEF page.
inline constexpr size_t kTdefRowCount = 16;
inline constexpr size_t kTdefAutoNumber = 20;  // the last autonumber handed out
inline constexpr size_t kTdefColumnsStart = 63;
inline constexpr size_t kRealIndexBlock = 52;
inline constexpr size_t kLogicalIndexBlock = 28;

// `bytes` is the first page whole, followed by each next page without its 8-byte header.
Status ParseTableDef(const std::string& bytes, uint32_t page, TableDef* out);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_TABLE_DEF_H_
