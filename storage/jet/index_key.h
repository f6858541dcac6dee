// Index keys as Jet 4 writes them in index pages: integers, and text under the sort order of a
// new database on a Chinese system (0x0804), whose codes for Latin letters, digits and the
// common signs match the General order.
//
// Pure functions; any thread. TextKey reports whether every character's code is known (taken
// from index pages Jet wrote); for any other character it writes a stand-in code and returns
// false, so the caller can say that the key may differ from Jet's. Layout: docs/jet4-format.md,
// "Index keys".
#ifndef QUNBOT_STORAGE_JET_INDEX_KEY_H_
#define QUNBOT_STORAGE_JET_INDEX_KEY_H_

#include <cstdint>
#include <string>

namespace qunbot::jet {

// Flag byte in front of each ascending, non-null column value of a key.
inline constexpr uint8_t kKeyAscending = 0x7F;

// A Long (or Integer) column value: the flag, then the value big-endian with its sign bit flipped.
std::string LongKey(int32_t value);
// A Text column value: the flag, one code per character (case folded), then 01 00.
bool TextKey(const std::u16string& text, std::string* key);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_INDEX_KEY_H_
