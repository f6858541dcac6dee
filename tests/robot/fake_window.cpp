#include "tests/robot/fake_window.h"

namespace qunbot::testing {
namespace {

// Consumes digits followed by `unit` at `at`; true (and `at` moved) when both are there.
bool Take(const std::string& line, size_t& at, const std::string& unit) {
  size_t p = at;
  while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
  if (p == at || line.compare(p, unit.size(), unit) != 0) return false;
  at = p + unit.size();
  return true;
}

}  // namespace

std::string FakeWindow::StripStamp(const std::string& line) {
  size_t at = 0;
  if (!Take(line, at, "年") || !Take(line, at, "月") || !Take(line, at, "日")) return line;
  Take(line, at, "时");
  Take(line, at, "分");
  Take(line, at, "秒");
  if (at < line.size() && line[at] == ' ') ++at;  // the log's one blank after the time
  return line.substr(at);
}

}  // namespace qunbot::testing
