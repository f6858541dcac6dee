#include "app/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "app/platform.h"
#include "net/local_text_codec.h"

namespace qunbot {

int Usage(const char* problem) {
  std::fprintf(
      stderr,
      "qunbot: %s\nusage: qunbot [--run-dir DIR] [--service FILE] [--headless] [--serve-group "
      "NAME]... "
      "[--demo]\n"
      "              [--console-port N] [--console-listen ADDR] [--console-token-file FILE]\n"
      "              [--notify-url URL]\n",
      problem);
  return 2;
}

bool ParseCommandLine(int argc, char** argv, CommandLine* line) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool valued = arg == "--run-dir" || arg == "--service" || arg == "--serve-group" ||
                        arg == "--console-listen" || arg == "--console-token-file" ||
                        arg == "--notify-url";
    if (valued && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value.empty()) {
        Usage((arg + " takes a value").c_str());
        return false;
      }
      if (arg == "--run-dir") line->runDir = value;
      if (arg == "--service") line->serviceFile = value;
      if (arg == "--serve-group") line->serveGroups.push_back(value);
      if (arg == "--console-listen") line->consoleListen = value;
      if (arg == "--console-token-file") line->consoleTokenFile = value;
      if (arg == "--notify-url") {
        if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) {
          Usage(("--notify-url takes an http:// or https:// address, not " + value).c_str());
          return false;
        }
        line->notifyUrl = value;
      }
    } else if (arg == "--console-port" && i + 1 < argc) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        Usage(("--console-port takes a port number from 0 to 65535, not " + value).c_str());
        return false;
      }
      line->consolePort = static_cast<int>(port);
    } else if (arg == "--demo") {
      line->demo = true;
    } else if (arg == "--headless") {
      line->headless = true;
    } else {
      Usage(("unknown or incomplete argument: " + arg).c_str());
      return false;
    }
  }
  return true;
}

bool OptionsOf(const CommandLine& line, AppOptions* options) {
  options->consolePort = line.consolePort;
  if (!line.consoleListen.empty()) {
    options->consoleListen = line.consoleListen;
    if (options->consolePort < 0)
      options->consolePort = 0;  // a listen address asks for the console
  }
  if (!line.consoleTokenFile.empty()) {
    options->consoleTokenFile = std::filesystem::absolute(line.consoleTokenFile);
    if (options->consolePort < 0) options->consolePort = 0;  // so does a token file
  }
  options->notifyUrl = line.notifyUrl;
  for (const std::string& name : line.serveGroups)
    options->serveGroups.push_back(Utf8ToLocal(name));
  if (!line.serviceFile.empty()) {
    std::string error;
    if (!LoadServiceConfig(line.serviceFile, &options->service, &error)) {
      std::fprintf(stderr, "qunbot: service file: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}

bool ClaimRunFolder(const std::filesystem::path& runDir) {
  if (!FolderWritable(runDir)) {
    std::fprintf(stderr, "qunbot: the run folder %s is missing or not writable\n",
                 runDir.string().c_str());
    return false;
  }
  std::string holder;
  if (!LockRunFolder(runDir, &holder)) {
    std::fprintf(stderr, "qunbot: the run folder %s is in use by %s\n", runDir.string().c_str(),
                 holder.c_str());
    return false;
  }
  return true;
}

}  // namespace qunbot
