// The few file-system calls of the simulator that differ between platforms (the sockets live in
// tls_server.cpp). Any thread. Both return false when the system refuses.
#ifndef QUNBOT_SIM_SIM_PLATFORM_H_
#define QUNBOT_SIM_SIM_PLATFORM_H_

#include <filesystem>

namespace qunbot::sim {

// A new, empty folder under the temporary folder that only this user may read ("chatsim-…").
bool MakePrivateTempFolder(std::filesystem::path& folder);

// Lets only this user read and write the file (for private keys).
bool RestrictToOwner(const std::filesystem::path& file);

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_SIM_PLATFORM_H_
