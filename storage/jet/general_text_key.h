// The key bytes of a text value in an index under Jet's General sort order, legacy version
// (sort order 1033, version 0): the order of the databases Access 2000-2003 make and of the
// engine's new databases.
//
// Pure function over a table built once from general_legacy_codes.inc (thread-safe on first
// use); any thread. Layout: docs/jet4-format.md, "Index keys".
#ifndef QUNBOT_STORAGE_JET_GENERAL_TEXT_KEY_H_
#define QUNBOT_STORAGE_JET_GENERAL_TEXT_KEY_H_

#include <string>

namespace qunbot::jet {

// Appends the key of a non-null text value (without the leading flag byte; at most its first 255
// UTF-16 units count) to `key`, inverted for a descending column. A surrogate unit (half of a
// character beyond the BMP) is ignored, like every code point the sort order's tables leave
// undefined (docs/jet4-format.md, "Text under the General sort order").
void AppendGeneralLegacyTextKey(const std::u16string& text, bool ascending, std::string* key);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_GENERAL_TEXT_KEY_H_
