/*
 * Converts local text to UTF-16 and cuts it to kTextColumnUnits units, dropping one more unit when
 * the cut would leave a high surrogate without its pair.
 */
#include "storage/fitted_text.h"

#include "net/local_text_codec.h"

namespace qunbot {

jet::Value FittedText(const std::string& local) {
  std::u16string units = LocalToUtf16(local);
  if (units.size() > kTextColumnUnits) {
    size_t end = kTextColumnUnits;
    if (units[end - 1] >= 0xD800 && units[end - 1] <= 0xDBFF) --end;  // its pair is cut off
    units.resize(end);
  }
  return jet::Value::Text(std::move(units));
}

}  // namespace qunbot
