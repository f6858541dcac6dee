/*
 * Thin POSIX wrappers: mkdtemp fills in the XXXXXX of the pattern in place and creates the folder,
 * and chmod sets owner-only read and write.
 */
#include "sim/sim_platform.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

namespace qunbot::sim {

bool MakePrivateTempFolder(std::filesystem::path& folder) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "chatsim-XXXXXX").string();
  if (ec || mkdtemp(pattern.data()) == nullptr) return false;  // mode 0700
  folder = pattern;
  return true;
}

bool RestrictToOwner(const std::filesystem::path& file) { return chmod(file.c_str(), 0600) == 0; }

}  // namespace qunbot::sim
