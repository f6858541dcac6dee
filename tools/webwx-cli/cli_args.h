// The command line of webwx-cli: options, then a sequence of operations with their arguments.
//
//   webwx-cli [--service FILE] [--polls N] OP [ARG...] [OP [ARG...]]...
//
// Pure; any thread; nothing throws. ParseCliArgs returns false with a message for a usage error.
#ifndef QUNBOT_TOOLS_WEBWX_CLI_CLI_ARGS_H_
#define QUNBOT_TOOLS_WEBWX_CLI_CLI_ARGS_H_

#include <string>
#include <vector>

namespace qunbot {

struct CliStep {
  std::string op;                 // "qrcode", "login", "send-text", ...
  std::vector<std::string> args;  // UTF-8, as given
};

struct CliArgs {
  std::string service_file;  // empty: the service's own hosts
  int polls = 60;            // login polls, one a second
  std::vector<CliStep> steps;
};

// The operations and how many arguments each takes.
int CliArgumentCount(const std::string& op);  // -1 for an unknown operation

bool ParseCliArgs(const std::vector<std::string>& argv, CliArgs* out, std::string* error);

extern const char* const kCliUsage;

}  // namespace qunbot

#endif  // QUNBOT_TOOLS_WEBWX_CLI_CLI_ARGS_H_
