// The web console's token: 128 random bits, written as 32 lower-case hex digits, made fresh at
// every start; and the comparison every request's token goes through.
//
// Pure functions; any thread. NewConsoleToken returns "" only when the system's random source
// fails (the console then does not start).
#ifndef QUNBOT_CONSOLE_CONSOLE_TOKEN_H_
#define QUNBOT_CONSOLE_CONSOLE_TOKEN_H_

#include <string>
#include <string_view>

namespace qunbot {

std::string NewConsoleToken();

// True when `given` equals `token`; the time taken does not depend on where they differ.
bool SameToken(std::string_view given, std::string_view token);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_CONSOLE_TOKEN_H_
