/*
 * Parses the webwx-cli command line in two phases. Leading arguments that start with "--" are
 * options, and each takes the next argument as its value. Everything after that is split into
 * steps, each taking as many arguments as CliArgumentCount gives for its operation. The result
 * reaches `out` only when the whole line parses; otherwise `error` holds one message.
 */
#include "tools/webwx-cli/cli_args.h"

#include <cstdlib>
#include <map>

namespace qunbot {

const char* const kCliUsage =
    "usage: webwx-cli [--service FILE] [--polls N] OP [ARG...] [OP [ARG...]]...\n"
    "operations:\n"
    "  qrcode FILE          fetch the login QR code and write the picture to FILE\n"
    "  login                poll for the scan once a second (up to --polls times), then log in\n"
    "  init                 start the session\n"
    "  contacts             list the contacts\n"
    "  sync                 fetch new messages\n"
    "  synccheck            send the push host's sync check\n"
    "  send-text TEXT TO    send a text\n"
    "  send-image TO FILE   send a picture file\n"
    "  members GROUP        list a group's members\n"
    "  member-names GROUP   print a group's member reply text\n"
    "  accept USER TICKET   accept a friend request\n"
    "  remove GROUP MEMBER  remove a member from a group\n"
    "  add-friend USER TEXT ask a user to be a friend\n";

int CliArgumentCount(const std::string& op) {
  static const std::map<std::string, int> counts = {
      {"qrcode", 1},     {"login", 0},      {"init", 0},         {"contacts", 0}, {"sync", 0},
      {"synccheck", 0},  {"send-text", 2},  {"send-image", 2},   {"members", 1},  {"member-names", 1},
      {"accept", 2},     {"remove", 2},     {"add-friend", 2},
  };
  auto found = counts.find(op);
  return found == counts.end() ? -1 : found->second;
}

bool ParseCliArgs(const std::vector<std::string>& argv, CliArgs* out, std::string* error) {
  CliArgs args;
  size_t i = 0;
  // Options end at the first argument without "--", so an option placed after an operation is read
  // as an operation name or an argument.
  for (; i < argv.size() && argv[i].rfind("--", 0) == 0; ++i) {
    const std::string& option = argv[i];
    if (i + 1 >= argv.size()) {
      *error = option + " needs a value";
      return false;
    }
    const std::string& value = argv[++i];
    if (option == "--service") {
      args.service_file = value;
    } else if (option == "--polls") {
      char* end = nullptr;
      long polls = std::strtol(value.c_str(), &end, 10);
      // Rejects empty text, trailing characters and out-of-range values: "12x" and "0" fail,
      // "100000" passes, and an overflow fails too, since strtol then gives LONG_MAX.
      if (value.empty() || *end != '\0' || polls < 1 || polls > 100000) {
        *error = "--polls wants a whole number from 1 to 100000";
        return false;
      }
      args.polls = static_cast<int>(polls);
    } else {
      *error = "unknown option " + option;
      return false;
    }
  }
  while (i < argv.size()) {
    CliStep step;
    step.op = argv[i++];
    int count = CliArgumentCount(step.op);
    if (count < 0) {
      *error = "unknown operation \"" + step.op + "\"";
      return false;
    }
    // For "send-text hi", i is 1 after the operation and 1 + 2 > 2, giving "send-text needs 2
    // arguments".
    if (i + count > argv.size()) {
      *error = step.op + " needs " + std::to_string(count) + " argument" + (count == 1 ? "" : "s");
      return false;
    }
    // Arguments are taken verbatim, even when they look like an operation or an option.
    step.args.assign(argv.begin() + i, argv.begin() + i + count);
    i += count;
    args.steps.push_back(std::move(step));
  }
  if (args.steps.empty()) {
    *error = "no operation given";
    return false;
  }
  *out = std::move(args);
  return true;
}

}  // namespace qunbot
