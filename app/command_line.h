// The program's command line and the start-up steps both programs share (qunbot with its window,
// qunbot-headless for a server):
//
//   qunbot [--run-dir DIR] [--service FILE] [--headless] [--serve-group NAME]... [--demo]
//          [--console-port N] [--console-listen ADDR] [--console-token-file FILE]
//          [--notify-url URL]
//
// Each step prints what is wrong on the standard error and returns false; the program then ends
// with status 2. No Qt. Threads: the main thread, at start-up.
#ifndef QUNBOT_APP_COMMAND_LINE_H_
#define QUNBOT_APP_COMMAND_LINE_H_

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_options.h"

namespace qunbot {

struct CommandLine {
  std::string runDir;
  std::string serviceFile;
  std::vector<std::string> serveGroups;  // as typed (UTF-8)
  bool demo = false;
  bool headless = false;
  int consolePort = -1;  // -1: not named
  std::string consoleListen;
  std::string consoleTokenFile;
  std::string notifyUrl;
};

// Prints `problem` and the usage; returns 2.
int Usage(const char* problem);
bool ParseCommandLine(int argc, char** argv, CommandLine* line);
// The options the command line asks for (the service file read); the run folder is left to the
// caller.
bool OptionsOf(const CommandLine& line, AppOptions* options);
// The run folder is usable and this program holds it (one robot per folder).
bool ClaimRunFolder(const std::filesystem::path& runDir);

}  // namespace qunbot

#endif  // QUNBOT_APP_COMMAND_LINE_H_
