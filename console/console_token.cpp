#include "console/console_token.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace qunbot {

std::string NewConsoleToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool SameToken(std::string_view given, std::string_view token) {
  if (token.empty()) return false;
  // Lengths are no secret (every token has 32 digits); the bytes are compared in constant time.
  if (given.size() != token.size()) return false;
  return CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace qunbot
