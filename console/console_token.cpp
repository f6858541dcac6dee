/*
 * Makes, loads and compares the console's access token. NewConsoleToken draws 16 random bytes and
 * writes them as 32 lowercase hex digits. TokenFromFile reads a token from a file, or creates the
 * file with a fresh token when it does not exist. SameToken compares a presented token with the
 * real one.
 */
#include "console/console_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qunbot {

std::string NewConsoleToken() {
  unsigned char bytes[16];
  // The kernel's random source: all 16 bytes or none.
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
  // Each byte gives two digits, high nibble first, so 0x3f gives "3f".
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool TokenFromFile(const std::filesystem::path& file, std::string* token, std::string* error) {
  const std::string name = file.string();
  auto failed = [&](const std::string& why) {
    *error = "token file " + name + ": " + why;
    return false;
  };
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open of a FIFO from waiting for a
  // writer. The fstat below then turns down anything but a regular file.
  int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    const std::string made = NewConsoleToken();
    if (made.empty()) return failed("no random token could be made");
    // With O_CREAT, O_EXCL fails if the file appeared after the first open, rather than writing
    // over it. The new file is readable and writable by its owner only.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return failed(std::strerror(errno));
    const std::string line = made + "\n";
    // The token counts only once the whole line has been written and flushed to disk; otherwise
    // the caller gets an error.
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    if (!written) return failed("cannot be written");
    *token = made;
    return true;
  }
  if (fd < 0) return failed(std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return failed("not a regular file");
  }
  if ((status.st_mode & 077) != 0) ::fchmod(fd, 0600);  // a secret is nobody else's to read
  char buffer[512];
  // Only the first 512 bytes are read. The token is the first line with trailing spaces and tabs
  // cut, so "abc…\r\n" keeps "abc…".
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n < 0) return failed(std::strerror(errno));
  std::string text(buffer, static_cast<size_t>(n));
  text = text.substr(0, text.find_first_of("\r\n"));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  // A token must have 16 to 256 characters, all from the unreserved set of URLs, so it can sit in
  // a URL fragment or a header without escaping.
  const bool fits = text.size() >= 16 && text.size() <= 256 &&
                    text.find_first_not_of(
                        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-._~") ==
                        std::string::npos;
  if (!fits)
    return failed("holds no token (16 to 256 letters, digits, \"-._~\" on its first line)");
  *token = text;
  return true;
}

bool SameToken(std::string_view given, std::string_view token) {
  // An empty token matches nothing, so an unset token never admits a request.
  if (token.empty()) return false;
  // Lengths are no secret (every token has 32 digits); the bytes are compared in constant time.
  if (given.size() != token.size()) return false;
  // Every differing bit is ORed in, so the result is zero only when all bytes match.
  unsigned char difference = 0;
  for (size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  // Read through a volatile so that the loop is not cut short at the first difference.
  const volatile unsigned char result = difference;
  return result == 0;
}

}  // namespace qunbot
