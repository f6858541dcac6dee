/*
 * Plays a scripted demonstration against a local chat simulator. Prepare picks a run folder and
 * starts the simulator with a robot account, a busy demo group, a quiet group and a friend, and
 * Fill and Run use the simulator it makes. Fill writes the service file and seeds folders,
 * pictures and a database of smart replies. Run starts a stoppable thread that logs in, switches
 * every rule on, waits for the demo group to be ticked, then plays events: the first after two
 * seconds, the rest five apart. Throughout, what the robot sent or removed in the simulator is
 * echoed into the robot's log.
 */
#include "app/demo.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "net/text_helpers.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "webwx/service_config.h"

namespace qunbot {
namespace {

namespace fs = std::filesystem;

// This file's literals are UTF-8; the robot's texts are local text (net/local_text_codec.h).
std::string L(const std::string& utf8) { return Utf8ToLocal(utf8); }

// Built from char8_t, so the UTF-8 bytes are taken as UTF-8 whatever the narrow encoding, and
// Chinese folder names keep their characters.
fs::path U8Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// A sample picture: a coloured card with a white frame (no text: the demo may run without a
// display, where fonts are not at hand).
bool DrawPicture(const fs::path& file, const QColor& color) {
  QImage image(320, 200, QImage::Format_RGB32);
  image.fill(color);
  QPainter painter(&image);
  painter.setPen(QPen(Qt::white, 8));
  painter.drawRoundedRect(image.rect().adjusted(16, 16, -16, -16), 24, 24);
  painter.end();
  // The path goes to QString through UTF-16 so non-ASCII names survive; a false result makes Fill
  // fail.
  return image.save(QString::fromStdU16String(file.u16string()), "JPG");
}

// The demo group's members: user name, nickname.
const char* const kMembers[][2] = {
    {"@demo_owner", "群主老王"}, {"@demo_red", "小红"},   {"@demo_ad", "广告哥"},
    {"@demo_long", "话痨"},      {"@demo_link", "链接侠"}, {"@demo_pic", "晒图妹"},
    {"@demo_qr", "二维码君"},    {"@demo_ask", "好奇宝宝"},
};

void Say(Robot& robot, const std::string& utf8) { robot.Model().Log(L("【演示】" + utf8 + "\r\n")); }

// The demo group's row, when the group list shows it.
const GroupRow* DemoRow(const RobotState& state, const std::string& group) {
  for (const GroupRow& row : state.groups) {
    // Matched by the group's user name from the simulator, not by its display name.
    if (row.userName == group) return &row;
  }
  return nullptr;
}

}  // namespace

Demo::Demo() = default;

Demo::~Demo() {
  // The script thread, which calls into the simulator, is joined before the simulator stops.
  Stop();
  if (sim_) sim_->Stop();
}

void Demo::Stop() {
  script_.request_stop();
  // joinable is false before Run and after an earlier join, so Stop may be called more than once.
  if (script_.joinable()) script_.join();
}

bool Demo::Prepare(const fs::path& runDir, std::string* error) {
  if (runDir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "qunbot-demo-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then names the folder it created.
    if (::mkdtemp(pattern.data()) == nullptr) {
      *error = "no demo folder could be made under " + fs::temp_directory_path().string();
      return false;
    }
    runDir_ = pattern;
  } else {
    runDir_ = runDir;
  }
  sim_ = std::make_unique<sim::ChatSim>();
  if (!sim_->Start()) {
    *error = "the simulator could not start (certificates or loopback port)";
    return false;
  }
  sim_->SetAccount("小助手", "@demo_robot");
  sim::ContactSeed group;
  group.nickName = "演示群";
  group.members.push_back({"@demo_robot", "小助手", "", 0});
  for (const auto& member : kMembers) {
    group.members.push_back({member[0], member[1], "", 0});
    // Keyed by user name, so removals can later be logged with a nickname; the robot itself is not
    // listed.
    nickNames_[member[0]] = member[1];
  }
  // The group's user name, compared with group rows and with the targets of sent messages.
  group_ = sim_->AddGroup(group);
  sim::ContactSeed quiet;
  quiet.nickName = "隔壁群";
  quiet.members = {{"@demo_robot", "小助手", "", 0}, {"@demo_red", "小红", "", 0}};
  sim_->AddGroup(quiet);
  sim::ContactSeed oldFriend;
  oldFriend.userName = "@demo_friend";
  oldFriend.nickName = "老朋友";
  sim_->AddFriend(oldFriend);
  return true;
}

bool Demo::Fill(AppOptions* options, std::string* error) {
  const fs::path serviceFile = runDir_ / "service.ini";
  if (!sim_->WriteServiceFile(serviceFile)) {
    *error = "the service file could not be written into " + runDir_.string();
    return false;
  }
  ServiceConfig service = DefaultServiceConfig();
  // Read back through the same loader as a --service file, so the demo runs on what that file
  // yields.
  if (!LoadServiceConfig(serviceFile.string(), &service, error)) return false;
  options->service = service;
  options->runDir = runDir_;
  std::error_code ignored;
  // Errors are ignored here: a folder that already exists is fine.
  for (const char* folder : {"图片", "数据库备份", "监控记录"}) fs::create_directories(runDir_ / U8Path(folder), ignored);
  const struct {
    const char* name;
    QColor color;
  } pictures[] = {{"欢迎", QColor(46, 139, 87)}, {"问候", QColor(70, 130, 180)},
                  {"人数", QColor(205, 92, 92)}, {"定时", QColor(218, 165, 32)}};
  for (const auto& p : pictures) {
    const fs::path file = runDir_ / U8Path("图片") / U8Path(std::string(p.name) + ".JPG");
    // Pictures already present are not redrawn.
    if (!fs::exists(file, ignored) && !DrawPicture(file, p.color)) {
      *error = "the sample pictures could not be written";
      return false;
    }
  }
  const fs::path database = runDir_ / U8Path("数据库.mdb");
  // A reused demo folder keeps its database, so the replies are not appended twice.
  if (fs::exists(database, ignored)) return true;  // a demo folder used before keeps its records
  { InvitationStore create; create.OpenInvitationStore(runDir_); }
  std::unique_ptr<jet::Database> db;
  if (!jet::Database::Open(database, true, &db).ok()) {
    *error = "the demo database could not be made";
    return false;
  }
  const char* const replies[][2] = {{"价格", "本群商品一律九块九包邮"},
                                    {"你是谁", "我是群里的小助手，有问题@我"},
                                    {"群规", "不发广告、不刷屏、不发链接"}};
  for (const auto& r : replies) {
    // Texts go from UTF-8 to local text and then to UTF-16 for the table's text columns.
    db->Append(u"智能回复", {jet::Value::Text(LocalToUtf16(L(r[0]))), jet::Value::Text(LocalToUtf16(L(r[1])))});
  }
  return true;
}

void Demo::Run(Robot& robot, int waitForTickSeconds, bool headless) {
  headless_ = headless;
  Say(robot, "演示模式：本地模拟服务已启动，几秒后模拟手机扫码登录。演示文件夹：" + runDir_.string());
  if (headless) {
    Say(robot, "这里是终端：机器人的每条日志都显示在这里，它在群里说的话以“【群里】”开头。"
               "上面“网页控制台：”后的地址用浏览器打开，就能像在窗口里一样查看群、勾选群、改设置；"
               "地址里的口令相当于密码。");
  }
  // The robot is held by reference, so it must outlive the thread, or Stop must be called first.
  script_ = std::jthread([this, &robot, waitForTickSeconds](std::stop_token stop) {
    Play(stop, robot, waitForTickSeconds);
  });
}

void Demo::Play(std::stop_token stop, Robot& robot, int waitForTickSeconds) {
  Clock& clock = *robot.Context().clock;
  // One second of the script; what the robot did in the chats meanwhile is shown as it happens.
  auto second = [&] {
    for (int quarter = 0; quarter < 4; ++quarter) {
      if (!clock.WaitFor(stop, 250)) return false;
      ShowWhatTheRobotDid(robot);
    }
    return true;
  };
  for (int i = 0; i < 3; ++i) if (!second()) return;
  sim_->ScanQrCode();
  Say(robot, "手机已扫码，等待确认……");
  for (int i = 0; i < 3; ++i) if (!second()) return;
  sim_->ConfirmLogin();
  Say(robot, "手机已确认登录。");

  RobotModel& model = robot.Model();
  // Polled every second until the group list shows the demo group; only a stop ends the wait
  // early.
  while (DemoRow(model.Snapshot(), group_) == nullptr) {
    if (!second()) return;
  }
  // The demo's settings: every rule on, as an operator would tick them.
  for (Setting box : {Setting::kFriendAccept, Setting::kInviteForbid, Setting::kWelcomeOn, Setting::kEveryNOn,
                      Setting::kCommandKick, Setting::kKeywordKick, Setting::kLengthKick, Setting::kLinkKick,
                      Setting::kPictureKick, Setting::kQrCodeKick, Setting::kSmartReply, Setting::kBroadcastOn}) {
    model.SetOn(box, true);
  }
  const std::pair<Setting, const char*> texts[] = {
      {Setting::kWelcomePicture, "欢迎"},  {Setting::kWelcomeText, "欢迎新朋友，请先看群公告"},
      {Setting::kFriendPicture, "问候"},   {Setting::kEveryN, "2"},
      {Setting::kEveryNPicture, "人数"},   {Setting::kEveryNText, "本群又来了两位新朋友，欢迎！"},
      {Setting::kBroadcastMinutes, "2"},   {Setting::kBroadcastPicture, "定时"},
      {Setting::kBroadcastText, "每日提醒：文明聊天"}, {Setting::kLengthLimit, "60"},
      {Setting::kKeywords, "招兼职\r\n招代理\r\n卖东西\r\n说脏话"}, {Setting::kNoticeText, "因违规被移除群聊"}};
  for (const auto& [setting, utf8] : texts) model.SetText(setting, L(utf8));
  model.AppendAdmin({.number = "1", .groupName = L("演示群"), .groupId = group_, .nick = L("群主老王"),
                     .userName = "@demo_owner"});
  Say(robot, "登录成功。已打开各项规则，并把“群主老王”设为“演示群”的管理员。");
  if (headless_) {
    Say(robot, "机器人只管理勾选的群：演示这就替你勾选“演示群”（在网页控制台的“微信群”页也能勾选）。");
  } else {
    Say(robot, "请在“微信群”页勾选“演示群”前的方框：机器人只管理勾选的群。");
  }

  // With waitForTickSeconds 10, an unticked row is ticked by the demo at the check where waited
  // reaches 10; with 0, at the first check that finds the row. Seconds before the row exists also
  // count.
  for (int waited = 0;; ++waited) {
    const RobotState state = model.Snapshot();
    const GroupRow* row = DemoRow(state, group_);
    if (row != nullptr && row->ticked) break;
    if (row != nullptr && waited >= waitForTickSeconds) {
      model.TickGroup(row->id, true);  // an unattended demo goes on by itself
      if (!headless_) Say(robot, "没有人勾选，演示替你勾选了“演示群”。");
      break;
    }
    if (!second()) return;
  }
  Say(robot, "“演示群”已勾选，热闹的群聊开始了。");
  for (int event = 0;; ++event) {
    // Event 0 comes after two seconds and each later one after five; event 12 takes the default
    // branch, and the script then returns.
    for (int i = 0; i < (event == 0 ? 2 : 5); ++i) if (!second()) return;
    PlayEvent(robot, event);
    if (event == 12) return;
  }
}

void Demo::PlayEvent(Robot& robot, int event) {
  RobotModel& model = robot.Model();
  auto invite = [this](const std::string& inviter, const std::vector<std::string>& invitees) {
    // Returned user names are paired by index with the invitees' nicknames, bounded by the shorter
    // list.
    const std::vector<std::string> added = sim_->InjectInvitation(group_, inviter, invitees);
    for (size_t i = 0; i < added.size() && i < invitees.size(); ++i) nickNames_[added[i]] = invitees[i];
  };
  switch (event) {
    case 0:
      Say(robot, "群主老王（管理员）邀请了小明：记录邀请并发送欢迎图文。");
      invite("群主老王", {"小明"});
      break;
    case 1:
      Say(robot, "小红（不是管理员）拉了两个人进群：非管理员拉人秒踢。");
      invite("小红", {"小刚", "小丽"});
      break;
    case 2:
      Say(robot, "群主老王又邀请了小芳：本群每进2人，机器人发一次“群人数消息”图文。");
      invite("群主老王", {"小芳"});
      break;
    case 3:
      Say(robot, "广告哥发了关键字“招代理”：关键字秒踢。");
      sim_->InjectText(group_, "@demo_ad", "招代理");
      break;
    case 4:
      Say(robot, "话痨发了一大段文字：字数超限被移出。");
      // Seventy characters, above the limit of 60 set in Play.
      sim_->InjectText(group_, "@demo_long", std::string(30, 'a') + std::string(40, 'b'));
      break;
    case 5:
      Say(robot, "链接侠分享了一个链接：发链接秒踢。");
      sim_->InjectLink(group_, "@demo_link", "限时优惠", "https://shop.example.invalid/");
      break;
    case 6:
      Say(robot, "晒图妹发了图片，二维码君发了二维码图片。");
      sim_->InjectImage(group_, "@demo_pic", true);
      sim_->InjectImage(group_, "@demo_qr", false);
      break;
    case 7:
      // The keyword and length rules take every text first; the smart reply needs them off.
      model.SetOn(Setting::kKeywordKick, false);
      model.SetOn(Setting::kLengthKick, false);
      Say(robot, "关掉关键字秒踢和字数踢人（它们排在智能回复之前），好奇宝宝@小助手问“价格”。");
      sim_->InjectText(group_, "@demo_ask", "价格", {"小助手"});
      break;
    case 8:
      Say(robot, "有人加机器人为好友：自动同意并发送问候图文。");
      sim_->InjectFriendRequest("@demo_newfriend", "路过的网友", "demo-ticket", "我是路过的网友");
      break;
    case 9:
      Say(robot, "好奇宝宝发“邀请排行”：机器人回复本群邀请排行榜。");
      sim_->InjectText(group_, "@demo_ask", "邀请排行");
      break;
    case 10:
      Say(robot, "群主老王发“邀请查询”：机器人回复他的邀请人数。");
      sim_->InjectText(group_, "@demo_owner", "邀请查询");
      break;
    case 11:
      Say(robot, "群主老王发“@好奇宝宝 踢”（管理员口令踢人）。");
      sim_->InjectText(group_, "@demo_owner", "踢", {"好奇宝宝"});
      break;
    default:
      if (headless_) {
        Say(robot, "演示结束。可以在网页控制台继续改动各项设置，看看机器人的反应；按 Ctrl+C 即退出"
                   "（退出前保存设置、备份数据库）。");
      } else {
        Say(robot, "演示结束。可以继续改动各项设置，看看机器人的反应；关闭窗口（或按 Ctrl+C）即退出。");
      }
  }
}

void Demo::ShowWhatTheRobotDid(Robot& robot) {
  auto nameOf = [this](const std::string& userName) -> std::string {
    const auto found = nickNames_.find(userName);
    return found != nickNames_.end() ? found->second : "一位成员";
  };
  auto where = [this](const std::string& to) -> std::string { return to == group_ ? "【群里】" : "【私聊】"; };
  const std::vector<sim::SentText> texts = sim_->SentTexts();
  // The counters remember how far each list has been logged, so each call logs only the entries
  // past them.
  for (; textsShown_ < texts.size(); ++textsShown_) {
    std::string text = texts[textsShown_].text;
    // Each newline becomes " / ", so a message stays on one log line.
    for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, " / ");
    robot.Model().Log(L(where(texts[textsShown_].to) + "小助手：" + text + "\r\n"));
  }
  const std::vector<sim::SentImage> images = sim_->SentImages();
  for (; imagesShown_ < images.size(); ++imagesShown_) {
    robot.Model().Log(L(where(images[imagesShown_].to) + "小助手发了一张图片\r\n"));
  }
  const std::vector<sim::RemovedMember> removed = sim_->RemovedMembers();
  for (; removalsShown_ < removed.size(); ++removalsShown_) {
    robot.Model().Log(L("【群里】小助手把" + nameOf(removed[removalsShown_].member) + "移出了群聊\r\n"));
  }
}

}  // namespace qunbot
