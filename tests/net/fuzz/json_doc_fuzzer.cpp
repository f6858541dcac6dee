// libFuzzer target: arbitrary text through JsonDoc and the text converters.
// Build: clang with -DQUNBOT_FUZZ=ON, target json_doc_fuzzer; run: json_doc_fuzzer -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/json_doc.h"
#include "net/text_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qunbot::JsonDoc doc;
  if (doc.Parse(text)) {
    const std::string once = doc.ToJson();
    qunbot::JsonDoc again;
    if (!again.Parse(once) || again.ToJson() != once) __builtin_trap();
    doc.GetText("a.b[0].c");
    doc.GetText("[0]");
    doc.Count("");
  }
  doc.SetText("x", text, true);
  doc.SetText("y", text);
  doc.ToJson();
  qunbot::Utf8BytesToLocal(text);
  qunbot::LocalToUtf16(text);
  qunbot::UrlDecode(text);
  qunbot::Base64Decode(text);
  qunbot::TextBetween(text, "<", ">");
  return 0;
}
