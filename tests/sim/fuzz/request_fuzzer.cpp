// libFuzzer target: arbitrary bytes as a connection's request stream, then as a multipart upload
// body. Looks for crashes, hangs and reads past the input; every outcome must be a clean result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/http_reader.h"
#include "sim/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  qunbot::sim::HttpReader reader([&](std::string& buffer) {
    if (pos >= input.size()) return false;
    std::size_t step = 1 + (static_cast<unsigned char>(input[pos]) % 64);
    buffer += input.substr(pos, step);
    pos += step;
    return true;
  });
  qunbot::sim::HttpRequest req;
  for (int i = 0; i < 16 && reader.Read(req, [] { return true; }) == qunbot::sim::HttpReader::kRequest; ++i) {
  }
  std::vector<qunbot::sim::FormPart> parts;
  qunbot::sim::ParseMultipart(input, "----B", parts);
  return 0;
}
