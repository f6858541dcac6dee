/*
 * Drives the simulator through its JSON control endpoints and checks each change against the
 * in-process simulator object and the HTTP read-backs. It covers login phases, groups, members and
 * friends, message injection, faults and the request log. The simulator binary is also run as a
 * child process to check the port line it prints, the CRLF service file it writes, its clean exit
 * on SIGTERM and its exit status 2 on usage errors.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/sim/sim_fixture.h"

namespace qunbot::sim::testing {
namespace {

using nlohmann::json;
const std::string kCgi = "/cgi-bin/mmwebwx-bin/";

TEST_F(SimTest, ControlApiDrivesTheSameStateAsTheCppApi) {
  // call posts a JSON body to a control path and expects 200. Parsing with exceptions off turns a
  // bad reply into a discarded value instead of throwing.
  auto call = [&](const std::string& path, const json& body = json::object()) {
    Fetched f = Control(path, body);
    EXPECT_EQ(f.status, 200) << path << " " << f.body;
    return json::parse(f.body, nullptr, false);
  };
  auto get = [&](const std::string& path) { return json::parse(Get("wx.localhost", path).body, nullptr, false); };

  // Login through the API.
  std::string js = Get("login.wx.localhost", "/jslogin?appid=wx782c26e4c19acffb&redirect_uri=x&fun=new&lang=zh_CN&_=1").body;
  EXPECT_EQ(call("/sim/login/scan")["phase"], "scanned");
  EXPECT_EQ(sim.Phase(), LoginPhase::kScanned);
  EXPECT_EQ(call("/sim/login/confirm")["phase"], "confirmed");
  // A refusal sent after confirmation leaves the phase at confirmed, as the read-back shows.
  call("/sim/login/refuse", {{"ret", 1203}});
  EXPECT_EQ(get("/sim/login")["phase"], "confirmed");

  // State.
  std::string group = call("/sim/groups", {{"NickName", "新群"}, {"MemberList", {{{"NickName", "甲"}, {"AttrStatus", 4294967296ULL}}}}})["UserName"];
  // Group names start with @@; friend names start with @ only.
  EXPECT_EQ(group.rfind("@@", 0), 0u);
  std::string member = call("/sim/members/add", {{"group", group}, {"NickName", "乙"}, {"DisplayName", "小乙"}})["UserName"];
  // The list holds the member given at creation, then the added one, in that order.
  ASSERT_EQ(sim.Members(group).size(), 2u);
  EXPECT_EQ(sim.Members(group)[0].attrStatus, 4294967296ULL);
  EXPECT_EQ(sim.Members(group)[1].displayName, "小乙");
  call("/sim/members/remove", {{"group", group}, {"member", member}});
  EXPECT_EQ(get("/sim/members?group=" + group)["members"].size(), 1u);
  std::string friendName = call("/sim/friends", {{"NickName", "丙"}})["UserName"];
  EXPECT_EQ(friendName.rfind("@", 0), 0u);

  // Injections reach the pending queue.
  call("/sim/inject/text", {{"chat", group}, {"sender", friendName}, {"text", "hi"}, {"mentions", {"甲"}}});
  call("/sim/inject/image", {{"group", group}, {"sender", friendName}, {"hdlength0", false}});
  call("/sim/inject/link", {{"group", group}, {"sender", friendName}, {"title", "t"}, {"url", "https://a.localhost/"}});
  call("/sim/inject/join", {{"group", group}, {"text", "\"甲\"邀请\"乙\"加入了群聊"}});
  call("/sim/inject/friend-request", {{"UserName", "@x"}, {"NickName", "x"}, {"Ticket", "t"}, {"Content", "c"}});
  // Each of the five injections leaves one pending message, the friend request included.
  EXPECT_EQ(sim.PendingMessages(), 5u);

  // Faults and read-backs.
  call("/sim/faults", {{"kind", "error_ret"}, {"path", "webwxinit"}, {"ret", 7}});
  // An unknown fault kind is refused with 400.
  EXPECT_EQ(Control("/sim/faults", {{"kind", "nonsense"}}).status, 400);
  // The error_ret fault on webwxinit makes the next init answer Ret 7.
  EXPECT_NE(Post("wx.localhost", kCgi + "webwxinit?pass_ticket=x", "{}").body.find("\"Ret\": 7,"), std::string::npos);
  json requests = get("/sim/requests")["requests"];
  ASSERT_EQ(requests.size(), 2u);  // jslogin and init; control calls are not recorded
  EXPECT_EQ(requests[1]["method"], "POST");
  EXPECT_EQ(requests[1]["body"], "{}");
  // The recorded URL is the full HTTPS URL with host and port.
  EXPECT_EQ(requests[1]["url"], Url("wx.localhost", kCgi + "webwxinit?pass_ticket=x"));
  for (const char* path : {"/sim/sent/texts", "/sim/sent/images", "/sim/removed", "/sim/accepted", "/sim/friend-requests"}) {
    EXPECT_EQ(get(path)["ok"], true) << path;
  }
  call("/sim/records/clear");
  // Clearing the records empties the request log.
  EXPECT_TRUE(sim.Requests().empty());
  // An unknown control path gives 404; a JSON array where an object is expected gives 400.
  EXPECT_EQ(Control("/sim/nothing").status, 404);
  EXPECT_EQ(Control("/sim/friends", json::array()).status, 400);
}

TEST(Chatsim, ServesAndWritesTheServiceFile) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("chatsim-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path service = dir / "service.ini";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  // In the child, stdout goes to the pipe's write end; if exec fails the child exits with 127.
  if (child == 0) {
    dup2(out[1], 1);
    execl(CHATSIM_BINARY, "chatsim", "--scenario", "default", "--write-service", service.c_str(), nullptr);
    _exit(127);
  }
  // The parent closes its copy of the write end so the read sees end of file if the child dies
  // before printing a full line.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
  // The port is what follows the five-character prefix "port ".
  const std::string port = line.substr(5);

  std::ifstream in(service);
  std::stringstream text;
  text << in.rdbuf();
  const std::string ini = text.str();
  // The service file uses CRLF line ends and must open with the [service] section and the primary
  // web host at the printed port.
  EXPECT_EQ(ini.rfind("[service]\r\nPrimaryWebHost=wx.localhost:" + port + "\r\n", 0), 0u) << ini;
  for (const char* key : {"SecondaryWebHost=wx2.localhost:", "LoginHost=login.wx.localhost:", "QrCodeHost=login.weixin.localhost:",
                          "PrimaryPushHost=webpush.wx.localhost:", "SecondaryPushHost=webpush.wx2.localhost:"}) {
    EXPECT_NE(ini.find(key + port + "\r\n"), std::string::npos) << key;
  }
  // The CA file named in the service file lets this test verify the child's HTTPS certificate.
  std::string ca = Between(ini, "CaFile=", "\r\n");
  Fetched contacts = Fetch(ca, "GET", "https://wx.localhost:" + port + "/sim/contacts");
  EXPECT_EQ(contacts.status, 200);
  EXPECT_NE(contacts.body.find("测试群"), std::string::npos);

  // SIGTERM must end the child with exit status 0, after which its CA file no longer exists.
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(std::filesystem::exists(ca));  // its temporary certificates went with it
  std::filesystem::remove_all(dir);
}

TEST(Chatsim, UsageErrorsExitWithTwo) {
  // 70000 is beyond the largest port number, 65535. std::system returns a wait status, so each
  // argument set must show a normal exit with status 2.
  for (const char* args : {"--port", "--port x", "--port 70000", "--scenario busy", "--verbose"}) {
    int status = std::system((std::string(CHATSIM_BINARY) + " " + args + " >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args;
  }
}

}  // namespace
}  // namespace qunbot::sim::testing
