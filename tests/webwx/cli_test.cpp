// webwx-cli against the chatsim program: a whole session in one run, and its usage errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/http_session.h"
#include "net/json_doc.h"
#include "net/text_helpers.h"
#include "tools/webwx-cli/cli_args.h"
#include "webwx/service_config.h"

// posix_spawn takes the environment explicitly, so passing environ gives each child the same
// environment variables as the test process.
extern char** environ;

namespace qunbot {
namespace {

// Folder holding the built chatsim and webwx-cli programs, taken from the QUNBOT_BIN_DIR build
// definition.
const std::string kBin = QUNBOT_BIN_DIR;

// Starts a program with stdout to `out` (a pipe end or a file) and stderr to `err`; the pid or -1.
pid_t Spawn(const std::vector<std::string>& argv, int out, int err) {
  // The dup2 actions run in the child before exec, so the parent's out and err become the child's
  // descriptors 1 and 2; the caller still owns its own copies and must close them.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  std::vector<char*> args;
  // The const_cast only fits the char* array posix_spawn wants; argv must outlive the call because
  // args points into its strings.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so args[0] must be a full path such as kBin + "/chatsim"; on
  // a nonzero return no child exists and -1 is returned.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Blocks until the child ends; a failed waitpid or a death by signal gives -1, so a crashed
// program never matches the expected exit status 0 or 2.
int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the whole file byte for byte; a file that cannot be opened yields an empty string.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The chatsim program on a free port, with its control API.
class ChatSimProcess {
 public:
  // chatsim listens on port 0 and prints its chosen port as a first line "port N" on the pipe;
  // fgets blocks until that line arrives, and only then is the service file read.
  explicit ChatSimProcess(const std::filesystem::path& dir) : service_file_(dir / "service.ini") {
    int fds[2];
    // Without a pipe, pid_ stays -1 and port_ stays 0, so Running() reports false.
    if (pipe(fds) != 0) return;
    pid_ = Spawn({kBin + "/chatsim", "--port", "0", "--write-service", service_file_.string(), "--scenario",
                  "default"},
                 fds[1], 2);
    // Closing the parent's write end lets fgets see end of file instead of hanging if chatsim
    // exits without printing.
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[64] = {};
    // port_ stays 0 when the spawn failed, no line came, or the line does not match "port %d".
    if (pid_ > 0 && std::fgets(line, sizeof line, out) != nullptr) std::sscanf(line, "port %d", &port_);
    std::fclose(out);
    std::string error;
    service_ = DefaultServiceConfig();
    // The load error is not checked; a failed load shows up later as failing Calls.
    LoadServiceConfig(service_file_.string(), &service_, &error);
  }
  // SIGTERM then a blocking wait, so the simulator is stopped and reaped before the test's
  // temporary folder is removed.
  ~ChatSimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitExit(pid_);
    }
  }
  // Both conditions are needed: a child may start yet never report its port.
  bool Running() const { return pid_ > 0 && port_ > 0; }
  const std::filesystem::path& ServiceFile() const { return service_file_; }

  // A control call; the reply parsed.
  JsonDoc Call(const std::string& method, const std::string& path, const std::string& body = "") const {
    // Each call opens a new session to the primary web host from the service file, trusting that
    // file's CA file.
    HttpSession http;
    http.SetCaFile(service_.CaFile);
    http.Open(method, "https://" + service_.PrimaryWebHost + path);
    http.SetHeaders("Content-Type: application/json");
    http.Send(body);
    JsonDoc reply;
    reply.Parse(http.ResponseTextUtf8());
    return reply;
  }

 private:
  std::filesystem::path service_file_;
  ServiceConfig service_;
  pid_t pid_ = -1;
  int port_ = 0;
};

std::string QueryValue(const std::string& url, const std::string& key) {
  std::string value = TextBetween(url + "&", "&" + key + "=", "&");
  return value.empty() ? TextBetween(url + "&", "?" + key + "=", "&") : value;
}

TEST(WebWxCliTest, RoundTripLoginInitContactsSyncSend) {
  // A folder named after the process id keeps concurrent runs of this test apart.
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("webwx_cli_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ChatSimProcess sim(dir);
  ASSERT_TRUE(sim.Running());

  std::string group;
  JsonDoc contacts = sim.Call("GET", "/sim/contacts");
  // Picks the first contact whose user name starts with "@@"; the loop stops as soon as group is
  // set.
  for (int i = 0; i < contacts.Count("contacts") && group.empty(); ++i) {
    std::string user = contacts.GetText("contacts[" + std::to_string(i) + "].UserName");
    if (user.rfind("@@", 0) == 0) group = user;
  }
  ASSERT_FALSE(group.empty());
  // This injected "ping" is what the later sync step must report as "@someone:<br/>ping".
  sim.Call("POST", "/sim/inject/text", "{\"chat\":\"" + group + "\",\"sender\":\"@someone\",\"text\":\"ping\"}");

  // Chinese text plus double quotes checks both encoding and escaping on the way to the simulator.
  const std::string text_utf8 = FromU8(u8"你好 \"round\" trip");
  const std::filesystem::path out = dir / "out.txt";
  const std::filesystem::path err = dir / "err.txt";
  int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // All steps run in order within this one process, so the session from login carries through
  // init, contacts, sync and send-text.
  pid_t cli = Spawn({kBin + "/webwx-cli", "--service", sim.ServiceFile().string(), "--polls", "30", "qrcode",
                     (dir / "qr.png").string(), "login", "init", "contacts", "sync", "send-text", text_utf8,
                     group},
                    out_fd, err_fd);
  close(out_fd);
  close(err_fd);
  ASSERT_GT(cli, 0);

  // The phone scans and confirms once the client shows a code.
  bool shown = false;
  // Up to 600 tries 50 ms apart, about 30 seconds, until the client has fetched a code. Scanning
  // before a uuid exists would leave no login to confirm.
  for (int i = 0; i < 600 && !shown; ++i) {
    shown = !sim.Call("GET", "/sim/login").GetText("uuid").empty();
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(shown);
  sim.Call("POST", "/sim/login/scan");
  sim.Call("POST", "/sim/login/confirm");
  ASSERT_EQ(WaitExit(cli), 0) << ReadText(err);

  const std::string output = ReadText(out);
  std::vector<JsonDoc> lines;
  std::istringstream stream(output);
  // Each output line is one JSON object in UTF-8, converted to local text before parsing.
  for (std::string line; std::getline(stream, line);) {
    lines.emplace_back();
    ASSERT_TRUE(lines.back().Parse(Utf8ToLocal(line))) << line;
  }
  // The minimum of seven is qrcode, at least one poll, then login, init, contacts, sync and
  // send-text.
  ASSERT_GE(lines.size(), 7u) << output;
  EXPECT_EQ(lines[0].GetText("op"), "qrcode");
  EXPECT_GT(lines[0].GetNumber("bytes"), 0);
  // The "bytes" count printed must equal the size of the QR image file actually written.
  EXPECT_EQ(std::filesystem::file_size(dir / "qr.png"), lines[0].GetNumber("bytes"));
  size_t at = 1;
  while (at < lines.size() && lines[at].GetText("op") == "poll") ++at;
  ASSERT_EQ(lines.size(), at + 5) << output;
  // Poll lines are skipped; the last one must carry result 2, the confirmed state.
  EXPECT_EQ(lines[at - 1].GetNumber("result"), 2);
  EXPECT_EQ(lines[at].GetText("op"), "login");
  EXPECT_EQ(lines[at].GetText("result", true), "true");
  EXPECT_EQ(lines[at + 1].GetText("op"), "init");
  EXPECT_FALSE(lines[at + 1].GetText("UserName").empty());
  EXPECT_EQ(lines[at + 2].GetText("op"), "contacts");
  EXPECT_GT(lines[at + 2].GetNumber("count"), 0);
  EXPECT_EQ(lines[at + 3].GetText("op"), "sync");
  EXPECT_EQ(lines[at + 3].GetText("messages[0].Content"), "@someone:<br/>ping");
  EXPECT_EQ(lines[at + 4].GetText("op"), "send-text");
  EXPECT_EQ(lines[at + 4].GetNumber("result"), 1);

  JsonDoc texts = sim.Call("GET", "/sim/sent/texts");
  ASSERT_EQ(texts.Count("texts"), 1);
  EXPECT_EQ(LocalToUtf8(texts.GetText("texts[0].text")), text_utf8);
  EXPECT_EQ(texts.GetText("texts[0].to"), group);

  // No ticket, key or cookie of the session reaches the output.
  JsonDoc requests = sim.Call("GET", "/sim/requests");
  // Collects sid, skey and pass_ticket from sync URLs, plus every cookie value of six or more
  // characters; shorter values could appear in the output by chance.
  std::vector<std::string> secrets;
  for (int i = 0; i < requests.Count("requests"); ++i) {
    const std::string r = "requests[" + std::to_string(i) + "].";
    const std::string url = requests.GetText(r + "url");
    if (url.find("webwxsync") != std::string::npos) {
      for (const char* key : {"sid", "skey", "pass_ticket"}) secrets.push_back(QueryValue(url, key));
    }
    for (int h = 0; h < requests.Count(r + "headers"); ++h) {
      const std::string line = requests.GetText(r + "headers[" + std::to_string(h) + "]");
      if (line.rfind("Cookie: ", 0) != 0) continue;
      std::istringstream cookies(line.substr(8));
      for (std::string item; std::getline(cookies, item, ';');) {
        // An item without "=" makes find return npos, and npos + 1 wraps to 0, so the whole item
        // is taken as the value.
        std::string value = item.substr(item.find('=') + 1);
        if (value.size() >= 6) secrets.push_back(value);
      }
    }
  }
  ASSERT_GE(secrets.size(), 3u);
  for (const std::string& secret : secrets) {
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(output.find(secret), std::string::npos) << "a session secret was printed";
    // Also checks the decoded form, since a value may appear percent-encoded in the URL but plain
    // in the output.
    EXPECT_EQ(output.find(UrlDecode(secret)), std::string::npos) << "a session secret was printed";
  }
  // Reached only when every ASSERT passed; a failed run leaves the folder for inspection.
  std::filesystem::remove_all(dir);
}

TEST(WebWxCliTest, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no operation given"},
      {{"bogus"}, "unknown operation \"bogus\""},
      {{"send-text", "only-text"}, "send-text needs 2 arguments"},
      {{"--polls", "x", "login"}, "--polls wants a whole number from 1 to 100000"},
      {{"--service"}, "--service needs a value"},
      {{"--color", "red", "init"}, "unknown option --color"},
  };
  for (const Case& c : cases) {
    CliArgs args;
    std::string error;
    // Each case must be rejected with exactly this message.
    EXPECT_FALSE(ParseCliArgs(c.args, &args, &error));
    EXPECT_EQ(error, c.message);
  }
  CliArgs args;
  std::string error;
  // A valid line: three steps, with remove keeping both of its arguments in order.
  ASSERT_TRUE(ParseCliArgs({"--polls", "3", "qrcode", "q.png", "login", "remove", "@@g", "@m"}, &args, &error));
  EXPECT_EQ(args.polls, 3);
  ASSERT_EQ(args.steps.size(), 3u);
  EXPECT_EQ(args.steps[2].args, (std::vector<std::string>{"@@g", "@m"}));

  // The program itself: a clear message and the status 2.
  const std::filesystem::path err =
      std::filesystem::path(::testing::TempDir()) / ("webwx_cli_usage_" + std::to_string(getpid()));
  int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int null_fd = open("/dev/null", O_WRONLY);
  // send-image with a single argument fails during argument checking; stdout goes to /dev/null and
  // stderr is captured.
  pid_t cli = Spawn({kBin + "/webwx-cli", "send-image", "@@g"}, null_fd, err_fd);
  close(err_fd);
  close(null_fd);
  ASSERT_GT(cli, 0);
  EXPECT_EQ(WaitExit(cli), 2);
  const std::string message = ReadText(err);
  // The message must begin with the program name, the error, and then the usage text.
  EXPECT_EQ(message.rfind("webwx-cli: send-image needs 2 arguments\nusage: webwx-cli", 0), 0u) << message;
  std::filesystem::remove(err);
}

}  // namespace
}  // namespace qunbot
