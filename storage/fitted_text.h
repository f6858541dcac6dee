// FittedText: a local text as the value of a Jet text column, cut to what the column holds.
//
// A text column holds 255 UTF-16 units; a longer text is cut there, never inside a character (a
// surrogate pair whose second half would be cut off goes whole). Pure; any thread.
#ifndef QUNBOT_STORAGE_FITTED_TEXT_H_
#define QUNBOT_STORAGE_FITTED_TEXT_H_

#include <cstddef>
#include <string>

#include "storage/jet/value.h"

namespace qunbot {

inline constexpr size_t kTextColumnUnits = 255;

jet::Value FittedText(const std::string& local);

}  // namespace qunbot

#endif  // QUNBOT_STORAGE_FITTED_TEXT_H_
