// ParseMultipart: splits a multipart/form-data body into its parts, byte for byte.
//
// The body must begin with "--" + boundary + CR LF, every part's content ends right before
// CR LF "--" + boundary, and the body ends with "--" + boundary + "--" + CR LF (nothing after it).
// Any thread. Returns false for any other shape (parts may then be partly filled).
#ifndef QUNBOT_SIM_MULTIPART_H_
#define QUNBOT_SIM_MULTIPART_H_

#include <string>
#include <vector>

namespace qunbot::sim {

struct FormPart {
  std::string name;         // from Content-Disposition
  std::string fileName;     // from Content-Disposition, empty when absent
  std::string contentType;  // the part's Content-Type line, empty when absent
  std::string value;        // raw bytes
};

// The boundary named in a Content-Type header value, or "".
std::string BoundaryOf(const std::string& contentType);

bool ParseMultipart(const std::string& body, const std::string& boundary, std::vector<FormPart>& parts);

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_MULTIPART_H_
