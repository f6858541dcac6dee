// The program's command line and the start-up steps both programs share (qunbot with its window,
// qunbot-headless for a server):
//
//   qunbot [--run-dir DIR] [--service FILE] [--headless] [--serve-group NAME]... [--demo]
//          [--console-port N] [--console-listen ADDR] [--console-token-file FILE]
//          [--notify-url URL] [--help] [--version]
//
// Every message for the operator is Chinese first, the technical detail (a path, a flag, a
// library's reason) after it in brackets: "qunbot：运行文件夹不可用（the run folder … is missing or
// not writable）". Each step prints what is wrong on the standard error and returns false; the
// program then ends with status 2. --help and --version print on the standard output and end the
// program with status 0. No Qt. Threads: the main thread, at start-up.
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
  bool help = false;     // --help or -h: print the usage and end
  bool version = false;  // --version or -V: print the version and end
  int consolePort = -1;  // -1: not named
  std::string consoleListen;
  std::string consoleTokenFile;
  std::string notifyUrl;
};

// Prints "qunbot：<problem>（<detail>）" on the standard error (no brackets when `detail` is empty).
void SayProblem(const std::string& problem, const std::string& detail);
// Prints the problem and the short usage on the standard error; returns 2.
int Usage(const std::string& problem, const std::string& detail);
// Answers --help or --version (whichever the line asks for) on the standard output for `program`
// ("qunbot" or "qunbot-headless"); false when the line asks for neither.
bool AnswerHelpOrVersion(const CommandLine& line, const char* program);
bool ParseCommandLine(int argc, char** argv, CommandLine* line);
// The options the command line asks for (the service file read); the run folder is left to the
// caller.
bool OptionsOf(const CommandLine& line, AppOptions* options);
// The run folder is usable and this program holds it (one robot per folder).
bool ClaimRunFolder(const std::filesystem::path& runDir);

}  // namespace qunbot

#endif  // QUNBOT_APP_COMMAND_LINE_H_
