// What the program was asked to do, as the window and the headless run both take it.
//
// Plain data; no Qt.
#ifndef QUNBOT_APP_APP_OPTIONS_H_
#define QUNBOT_APP_APP_OPTIONS_H_

#include <filesystem>
#include <string>
#include <vector>

#include "webwx/service_config.h"

namespace qunbot {

struct AppOptions {
  std::filesystem::path runDir;
  ServiceConfig service = DefaultServiceConfig();
  bool restrictToFirstCpu = true;
  std::vector<std::string> serveGroups;  // group names (local text) to serve besides the kept ones
  int consolePort = -1;                  // the web console's port; 0: a free one; -1: no console
  std::string consoleListen = "127.0.0.1";  // the address the web console binds
  std::filesystem::path
      consoleTokenFile;   // where the console's token is kept ("": a new one each start)
  std::string notifyUrl;  // where to post what needs the operator ("": nowhere)
};

}  // namespace qunbot

#endif  // QUNBOT_APP_APP_OPTIONS_H_
