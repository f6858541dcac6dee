/*
 * Turns the arguments into a CommandLine, the CommandLine into AppOptions, and checks the run
 * folder, reporting each problem on the standard error as an operator line with a technical
 * detail. ParseCommandLine stops at the first bad argument after printing the short usage, and
 * Usage returns 2 so a caller can end with that status. OptionsOf reads the service file only when
 * one is named. ClaimRunFolder checks the folder before locking it.
 */
#include "app/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "app/platform.h"
#include "net/local_text_codec.h"

namespace qunbot {

namespace {

constexpr const char* kShortUsage =
    "用法：qunbot [--run-dir 文件夹] [--service 文件] [--headless] [--serve-group 群名]... [--demo]\n"
    "             [--console-port 端口] [--console-listen 地址] [--console-token-file 文件]\n"
    "             [--notify-url 网址] [--help] [--version]\n"
    "（qunbot --help 说明每个参数）\n";

constexpr const char* kHelp =
    "群管理机器人：登录后按勾选的群执行各项规则（欢迎、踢广告、邀请统计……）。\n"
    "\n"
    "选项：\n"
    "  --run-dir 文件夹          运行文件夹（配置.ini、数据库.mdb、图片、监控记录），默认是程序所在文件夹\n"
    "  --service 文件            聊天服务的设置文件（service.ini），默认连接正式服务\n"
    "  --headless                不开窗口，在终端运行（服务器用）：日志和登录二维码显示在终端，\n"
    "                            操作通过网页控制台\n"
    "  --serve-group 群名        启动后管理此群（可重复），与窗口里勾选的群效果相同\n"
    "  --demo                    演示：连接本机模拟服务，演示一个热闹的群（加 --headless 在终端演示）\n"
    "  --console-port 端口       网页控制台的端口（0 为任意空闲端口）；不开窗口时总会启动控制台\n"
    "  --console-listen 地址     控制台监听的地址，默认只监听本机 127.0.0.1\n"
    "  --console-token-file 文件 控制台口令保存在此文件中，重启后不变（默认每次启动新口令）\n"
    "  --notify-url 网址         需要操作员处理的事（扫码登录、掉线……）发送到此网址（http:// 或 https://）\n"
    "  -h, --help                显示本说明\n"
    "  -V, --version             显示版本\n"
    "\n"
    "启动后程序在标准输出打印“网页控制台：http://…/#token=…”：用浏览器打开这个地址即可查看和\n"
    "操作机器人；地址里的口令相当于密码，请勿外传。Ctrl+C（或 SIGTERM）保存设置、备份数据库后退出。\n"
    "\n"
    "退出状态：0 正常退出；1 退出时某项收尾（备份、日志、配置.ini）失败；2 参数或启动条件有误。\n";

}  // namespace

void SayProblem(const std::string& problem, const std::string& detail) {
  const std::string line =
      "qunbot：" + problem + (detail.empty() ? std::string() : "（" + detail + "）") + "\n";
  std::fputs(line.c_str(), stderr);
}

int Usage(const std::string& problem, const std::string& detail) {
  SayProblem(problem, detail);
  std::fputs(kShortUsage, stderr);
  return 2;
}

bool AnswerHelpOrVersion(const CommandLine& line, const char* program) {
  // Help is answered when both flags are given, and the output is flushed at once.
  if (line.help) {
    std::printf("用法：%s [选项]\n%s", program, kHelp);
  } else if (line.version) {
    std::printf("%s %s\n", program, QUNBOT_VERSION);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

bool ParseCommandLine(int argc, char** argv, CommandLine* line) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // These six take a string from the next argument. One that ends the line fails i + 1 < argc
    // and is reported by the final branch as unknown or incomplete.
    const bool valued = arg == "--run-dir" || arg == "--service" || arg == "--serve-group" ||
                        arg == "--console-listen" || arg == "--console-token-file" ||
                        arg == "--notify-url";
    if (valued && i + 1 < argc) {
      const std::string value = argv[++i];
      // An empty value such as --run-dir "" is refused rather than stored, since OptionsOf reads
      // an empty field as not named.
      if (value.empty()) {
        Usage("参数缺少取值", arg + " takes a value");
        return false;
      }
      if (arg == "--run-dir") line->runDir = value;
      if (arg == "--service") line->serviceFile = value;
      // Repeated --serve-group values accumulate; every other option keeps its last value.
      if (arg == "--serve-group") line->serveGroups.push_back(value);
      if (arg == "--console-listen") line->consoleListen = value;
      if (arg == "--console-token-file") line->consoleTokenFile = value;
      if (arg == "--notify-url") {
        if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) {
          Usage("通知网址须以 http:// 或 https:// 开头",
                "--notify-url takes an http:// or https:// address, not " + value);
          return false;
        }
        line->notifyUrl = value;
      }
    } else if (arg == "--console-port" && i + 1 < argc) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      // The empty test is needed because strtol leaves end at the start, which is the terminating
      // zero. The *end test refuses trailing text such as 80x, and -1 and 70000 fail the range.
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        Usage("控制台端口须是 0 到 65535 的数字",
              "--console-port takes a port number from 0 to 65535, not " + value);
        return false;
      }
      line->consolePort = static_cast<int>(port);
    } else if (arg == "--demo") {
      line->demo = true;
    } else if (arg == "--help" || arg == "-h") {
      line->help = true;
    } else if (arg == "--version" || arg == "-V") {
      line->version = true;
    } else if (arg == "--headless") {
      line->headless = true;
    } else {
      Usage("无法识别的参数，或参数缺少取值", "unknown or incomplete argument: " + arg);
      return false;
    }
  }
  return true;
}

bool OptionsOf(const CommandLine& line, AppOptions* options) {
  // Copied first, so the rules below only lift an unnamed -1 to 0 (a free port); a port given on
  // the line always stands.
  options->consolePort = line.consolePort;
  if (!line.consoleListen.empty()) {
    options->consoleListen = line.consoleListen;
    if (options->consolePort < 0)
      options->consolePort = 0;  // a listen address asks for the console
  }
  if (!line.consoleTokenFile.empty()) {
    // Made absolute now, against the current working directory, so a relative name keeps meaning
    // the same file if that directory later changes.
    options->consoleTokenFile = std::filesystem::absolute(line.consoleTokenFile);
    if (options->consolePort < 0) options->consolePort = 0;  // so does a token file
  }
  options->notifyUrl = line.notifyUrl;
  for (const std::string& name : line.serveGroups)
    options->serveGroups.push_back(Utf8ToLocal(name));
  if (!line.serviceFile.empty()) {
    std::string error;
    if (!LoadServiceConfig(line.serviceFile, &options->service, &error)) {
      SayProblem("服务设置文件无法使用", "service file: " + error);
      return false;
    }
  }
  return true;
}

bool ClaimRunFolder(const std::filesystem::path& runDir) {
  // Writability is checked before the lock, so a missing folder is reported as missing rather than
  // as held.
  if (!FolderWritable(runDir)) {
    SayProblem("运行文件夹不存在或不可写",
               "the run folder " + runDir.string() + " is missing or not writable");
    return false;
  }
  std::string holder;
  if (!LockRunFolder(runDir, &holder)) {
    SayProblem("运行文件夹已被另一个机器人使用（同一文件夹只能运行一个）",
               "the run folder " + runDir.string() + " is in use by " + holder);
    return false;
  }
  return true;
}

}  // namespace qunbot
