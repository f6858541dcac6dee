// qunbot-headless: the robot for a server — `qunbot --headless` without the window's libraries (no
// Qt, no X11, no sound), so it starts lighter and holds less memory. It takes qunbot's command line
// (app/command_line.h; --headless is implied, --demo needs qunbot) and runs as app/headless.h says.
#include "app/command_line.h"
#include "app/headless.h"
#include "app/platform.h"

int main(int argc, char** argv) {
  qunbot::PrepareProcess();
  qunbot::CommandLine line;
  if (!qunbot::ParseCommandLine(argc, argv, &line)) return 2;
  if (qunbot::AnswerHelpOrVersion(line, "qunbot-headless")) return 0;
  if (line.demo)
    return qunbot::Usage("演示需要带窗口的程序：请运行 qunbot --headless --demo",
                         "--demo needs the program with its window");
  qunbot::BlockQuitSignals();
  qunbot::AppOptions options;
  if (!qunbot::OptionsOf(line, &options)) return 2;
  options.runDir =
      line.runDir.empty() ? qunbot::ProgramFolder() : std::filesystem::absolute(line.runDir);
  if (!qunbot::ClaimRunFolder(options.runDir)) return 2;
  return qunbot::RunHeadless(options);
}
