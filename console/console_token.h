// The web console's token: 128 random bits, written as 32 lower-case hex digits, made fresh at
// every start or kept in a token file; and the comparison every request's token goes through.
//
// Any thread. NewConsoleToken returns "" only when the system's random source fails (the console
// then does not start).
#ifndef QUNBOT_CONSOLE_CONSOLE_TOKEN_H_
#define QUNBOT_CONSOLE_CONSOLE_TOKEN_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace qunbot {

std::string NewConsoleToken();

// The token kept in `file` (--console-token-file), so the console's address stays the same across
// starts. A missing file is made, readable by its owner only (0600), with a new token; an existing
// one is made 0600 too when others could read it. The file holds the token on its first line (16
// to 256 characters of letters, digits and "-._~"). Links are not followed, and only a regular
// file is read. False (and `error` says why) when the file cannot be read or made, or holds no
// such token.
bool TokenFromFile(const std::filesystem::path& file, std::string* token, std::string* error);

// True when `given` equals `token`; the time taken does not depend on where they differ.
bool SameToken(std::string_view given, std::string_view token);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_CONSOLE_TOKEN_H_
