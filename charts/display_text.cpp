/*
 * Turns local text into UTF-8 for display by handing it to LocalToUtf8.
 */
#include "charts/display_text.h"

#include "net/local_text_codec.h"

namespace qunbot {

std::string DisplayUtf8(std::string_view local) { return LocalToUtf8(local); }

}  // namespace qunbot
