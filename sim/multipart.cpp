/*
 * Splits a multipart/form-data body by walking it boundary by boundary. Each part's header lines
 * are read up to the blank line, and its value runs to the next CR LF "--" + boundary. What
 * follows that boundary decides between another part and the closing marker. BoundaryOf pulls the
 * boundary from a Content-Type value for this parse.
 */
#include "sim/multipart.h"

namespace qunbot::sim {
namespace {

// The "; " prefix keeps "name" from matching inside "filename". A missing key or a missing closing
// quote gives "".
std::string QuotedParam(const std::string& line, const std::string& key) {
  std::string marker = "; " + key + "=\"";
  std::size_t at = line.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  std::size_t end = line.find('"', at);
  return end == std::string::npos ? "" : line.substr(at, end - at);
}

}  // namespace

// Takes the text after "boundary=" up to any ';', with quotes kept: "multipart/form-data;
// boundary=abc; x=1" gives "abc".
std::string BoundaryOf(const std::string& contentType) {
  std::size_t at = contentType.find("boundary=");
  if (at == std::string::npos) return "";
  std::string boundary = contentType.substr(at + 9);
  std::size_t end = boundary.find(';');
  return boundary.substr(0, end);
}

bool ParseMultipart(const std::string& body, const std::string& boundary, std::vector<FormPart>& parts) {
  parts.clear();
  if (boundary.empty()) return false;
  const std::string opening = "--" + boundary + "\r\n";
  const std::string separator = "\r\n--" + boundary;
  if (body.compare(0, opening.size(), opening) != 0) return false;
  std::size_t pos = opening.size();
  for (;;) {
    std::size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos) return false;
    FormPart part;
    std::size_t line = pos;
    while (line < headEnd + 2) {
      std::size_t end = body.find("\r\n", line);
      std::string text = body.substr(line, end - line);
      // Only these two header lines are accepted, spelled exactly so; any other line fails the
      // parse.
      if (text.rfind("Content-Disposition: form-data", 0) == 0) {
        part.name = QuotedParam(text, "name");
        part.fileName = QuotedParam(text, "filename");
      } else if (text.rfind("Content-Type: ", 0) == 0) {
        part.contentType = text.substr(14);
      } else {
        return false;
      }
      line = end + 2;
    }
    std::size_t valueStart = headEnd + 4;
    std::size_t valueEnd = body.find(separator, valueStart);
    if (valueEnd == std::string::npos) return false;
    part.value = body.substr(valueStart, valueEnd - valueStart);
    parts.push_back(std::move(part));
    pos = valueEnd + separator.size();
    // After the closing "--", the body must end with exactly one CR LF.
    if (body.compare(pos, 2, "--") == 0) return body.size() == pos + 4 && body.compare(pos + 2, 2, "\r\n") == 0;
    if (body.compare(pos, 2, "\r\n") != 0) return false;
    pos += 2;
  }
}

}  // namespace qunbot::sim
