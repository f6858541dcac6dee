// webwx-cli: runs a sequence of web client operations with one client and prints one JSON line
// (UTF-8) per operation. It never prints a ticket, a session key or a cookie.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "net/text_helpers.h"
#include "tools/webwx-cli/cli_args.h"
#include "tools/webwx-cli/cli_output.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

// Each line is flushed at once, so a program reading stdout sees each operation's result as soon
// as it is done.
void Print(const JsonLine& line) {
  std::fputs((line.Utf8() + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Polls WaitForScan up to `polls` times and prints one "poll" line for each poll. On result 1 the
// line also carries the avatar's byte count. On result 2 it completes the login, prints a "login"
// line with the session's hosts and stops. If `polls` is 0 or less, the loop is skipped and the
// not-confirmed line is printed at once.
void Login(WebWxClient& client, int polls) {
  for (int i = 1; i <= polls; ++i) {
    std::string avatar;
    int result = client.WaitForScan(avatar);
    JsonLine poll("poll");
    poll.Number("poll", i).Number("result", result);
    if (result == 1) poll.Number("avatarBytes", static_cast<double>(avatar.size()));
    Print(poll);
    if (result == 2) {
      const bool granted = client.CompleteLogin();
      const WebWxSession s = client.Session();
      Print(JsonLine("login").Bool("result", granted).Text("WebHost", s.WebHost).Text("PushHost", s.PushHost));
      return;
    }
    // No wait follows the last poll. With polls = 3 there are at most three polls and two
    // one-second waits before the not-confirmed line.
    if (i < polls) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  Print(JsonLine("login").Bool("result", false).Text("reason", "not confirmed"));
}

// Dispatches one step by its op name. An unknown op prints nothing.
void Run(WebWxClient& client, const CliStep& step, int polls) {
  const std::string& op = step.op;
  // Converts argument i from UTF-8 to local text for client calls. The file paths for qrcode and
  // send-image are passed as given.
  auto arg = [&](size_t i) { return Utf8ToLocal(step.args[i]); };
  if (op == "qrcode") {
    std::string picture = client.GetLoginQrCode();
    // An empty picture writes no file, because `&&` skips WriteFileBytes, and reports written
    // false.
    bool written = !picture.empty() && WriteFileBytes(step.args[0], picture);
    Print(JsonLine(op).Number("bytes", static_cast<double>(picture.size())).Bool("written", written));
  } else if (op == "login") {
    Login(client, polls);
  } else if (op == "init") {
    std::string nick, signature, user;
    client.InitSession(nick, signature, user);
    const WebWxSession s = client.Session();
    Print(JsonLine(op).Text("NickName", nick).Text("Signature", signature).Text("UserName", user)
              .Text("ClientVersion", s.ClientVersion).Text("SyncKeyText", s.SyncKeyText));
  } else if (op == "contacts") {
    std::vector<Contact> contacts;
    client.LoadContacts(contacts);
    Print(JsonLine(op).Number("count", static_cast<double>(contacts.size())).Json("contacts", ContactsJson(contacts)));
  } else if (op == "sync") {
    std::vector<SyncMessage> messages;
    int result = client.Sync(messages);
    Print(JsonLine(op).Number("result", result).Json("messages", MessagesJson(messages)));
  } else if (op == "synccheck") {
    client.SyncCheck();
    client.WaitForSyncCheck();
    // Reports done true once WaitForSyncCheck returns, whatever SyncCheck found.
    Print(JsonLine(op).Bool("done", true));
  } else if (op == "send-text") {
    Print(JsonLine(op).Number("result", client.SendText(arg(0), arg(1))));
  } else if (op == "send-image") {
    // The bytes read are printed beside the result, so a file that could not be read shows as
    // bytes 0.
    std::string picture = ReadFileBytes(step.args[1]);
    Print(JsonLine(op).Number("result", client.SendImage(arg(0), picture))
              .Number("bytes", static_cast<double>(picture.size())));
  } else if (op == "members") {
    GroupInfo info;
    client.GetGroupMembers(arg(0), info);
    Print(JsonLine(op).Text("UserName", info.UserName).Text("NickName", info.NickName)
              .Json("Members", MembersJson(info.Members)));
  } else if (op == "member-names") {
    Print(JsonLine(op).Text("text", client.GetMemberNames(arg(0))));
  } else if (op == "accept") {
    Print(JsonLine(op).Number("result", client.AcceptFriend(arg(0), arg(1))));
  } else if (op == "remove") {
    Print(JsonLine(op).Number("result", client.RemoveGroupMember(arg(0), arg(1))));
  } else if (op == "add-friend") {
    Print(JsonLine(op).Text("result", client.AddFriend(arg(0), arg(1))));
  }
}

}  // namespace
}  // namespace qunbot

int main(int argc, char** argv) {
  using namespace qunbot;
  CliArgs args;
  std::string error;
  // `argv + 1` skips the program name. Bad arguments exit with 2 and the usage text, a service
  // file that fails to load exits with 1, and a run of steps exits with 0 even when steps fail.
  if (!ParseCliArgs(std::vector<std::string>(argv + 1, argv + argc), &args, &error)) {
    std::fprintf(stderr, "webwx-cli: %s\n%s", error.c_str(), kCliUsage);
    return 2;
  }
  ServiceConfig service = DefaultServiceConfig();
  // The service file is optional. Without one the default configuration is used.
  if (!args.service_file.empty() && !LoadServiceConfig(args.service_file, &service, &error)) {
    std::fprintf(stderr, "webwx-cli: %s\n", error.c_str());
    return 1;
  }
  WebWxClient client(service);
  // One client runs every step in the given order, so the session from "login" and "init" carries
  // over to the steps after them.
  for (const CliStep& step : args.steps) Run(client, step, args.polls);
  return 0;
}
