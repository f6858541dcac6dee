#include "app/demo.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include "net/text_helpers.h"
#include "robot/log_line.h"
#include "robot/window_port.h"
#include "app/qt_window_port.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "webwx/service_config.h"

namespace qunbot {
namespace {

namespace fs = std::filesystem;

// This file's literals are UTF-8; the robot's texts are code page 936.
std::string L(const std::string& utf8) { return Utf8ToLocal(utf8); }

fs::path U8Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

bool DrawPicture(const fs::path& file, const QString& caption, const QColor& color) {
  QImage image(320, 200, QImage::Format_RGB32);
  image.fill(color);
  QPainter painter(&image);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(36);
  painter.setFont(font);
  painter.drawText(image.rect(), Qt::AlignCenter, caption);
  painter.end();
  return image.save(QString::fromStdU16String(file.u16string()), "JPG");
}

// The demo group's members: user name, nickname.
const char* const kMembers[][2] = {
    {"@demo_owner", "群主老王"}, {"@demo_red", "小红"},   {"@demo_ad", "广告哥"},
    {"@demo_long", "话痨"},      {"@demo_link", "链接侠"}, {"@demo_pic", "晒图妹"},
    {"@demo_qr", "二维码君"},    {"@demo_ask", "好奇宝宝"},
};

}  // namespace

Demo::Demo() { connect(&timer_, &QTimer::timeout, this, &Demo::Step); }

Demo::~Demo() {
  timer_.stop();
  if (sim_) sim_->Stop();
}

bool Demo::Prepare(AppOptions* options, std::string* error) {
  sim_ = std::make_unique<sim::ChatSim>();
  if (!sim_->Start()) {
    *error = "the simulator could not start (certificates or loopback port)";
    return false;
  }
  sim_->SetAccount("小助手", "@demo_robot");
  sim::ContactSeed group;
  group.nickName = "演示群";
  group.members.push_back({"@demo_robot", "小助手", "", 0});
  for (const auto& member : kMembers) group.members.push_back({member[0], member[1], "", 0});
  group_ = sim_->AddGroup(group);
  sim::ContactSeed quiet;
  quiet.nickName = "隔壁群";
  quiet.members = {{"@demo_robot", "小助手", "", 0}, {"@demo_red", "小红", "", 0}};
  sim_->AddGroup(quiet);
  sim::ContactSeed oldFriend;
  oldFriend.userName = "@demo_friend";
  oldFriend.nickName = "老朋友";
  sim_->AddFriend(oldFriend);

  runDir_ = fs::temp_directory_path() / "qunbot-demo";
  std::error_code ignored;
  fs::remove_all(runDir_, ignored);
  for (const char* folder : {"图片", "数据库备份", "监控记录"}) {
    fs::create_directories(runDir_ / U8Path(folder), ignored);
  }
  const struct {
    const char* name;
    const char* caption;
    QColor color;
  } pictures[] = {{"欢迎", "欢迎新朋友", QColor(46, 139, 87)},
                  {"问候", "你好，朋友", QColor(70, 130, 180)},
                  {"人数", "人气旺旺", QColor(205, 92, 92)},
                  {"定时", "每日提醒", QColor(218, 165, 32)}};
  for (const auto& p : pictures) {
    if (!DrawPicture(runDir_ / U8Path("图片") / U8Path(std::string(p.name) + ".JPG"),
                     QString::fromUtf8(p.caption), p.color)) {
      *error = "the sample pictures could not be written";
      return false;
    }
  }
  { InvitationStore create; create.OpenInvitationStore(runDir_); }
  std::unique_ptr<jet::Database> db;
  if (!jet::Database::Open(runDir_ / U8Path("数据库.mdb"), true, &db).ok()) {
    *error = "the demo database could not be made";
    return false;
  }
  const char* const replies[][2] = {{"价格", "本群商品一律九块九包邮"},
                                    {"你是谁", "我是群里的小助手，有问题@我"},
                                    {"群规", "不发广告、不刷屏、不发链接"}};
  for (const auto& r : replies) {
    db->Append(u"智能回复", {jet::Value::Text(LocalToUtf16(L(r[0]))),
                             jet::Value::Text(LocalToUtf16(L(r[1])))});
  }
  db.reset();

  if (!sim_->WriteServiceFile(runDir_ / "service.ini")) {
    *error = "the service file could not be written";
    return false;
  }
  ServiceConfig service = DefaultServiceConfig();
  if (!LoadServiceConfig((runDir_ / "service.ini").string(), &service, error)) return false;
  options->service = service;
  options->runDir = runDir_;
  return true;
}

void Demo::Run(RobotApp& robot) {
  robot_ = &robot;
  Log("演示模式：本地模拟服务已启动，几秒后模拟手机扫码登录。");
  timer_.start(1000);
}

void Demo::Log(const std::string& utf8) {
  robot_->Port().AppendLog(LogLine(L("【演示】" + utf8 + "\r\n")));
}

void Demo::Step() {
  ++seconds_;
  WindowPort& window = robot_->Port();
  const std::string groups = L("超级列表框_微信群");
  switch (stage_) {
    case 0:
      if (seconds_ == 3) {
        sim_->ScanQrCode();
        Log("手机已扫码，等待确认……");
      } else if (seconds_ == 6) {
        sim_->ConfirmLogin();
        Log("手机已确认登录。");
        stage_ = 1;
      }
      return;
    case 1: {
      int row = -1;
      for (int i = 0; i < window.RowCount(groups); ++i) {
        if (window.CellText(groups, i, 2) == group_) row = i;
      }
      if (row < 0) return;
      // The demo's settings: every rule on, as an operator would tick them.
      for (const char* box : {"选择框_好友", "选择框_禁止", "选择框_新人", "选择框_人数",
                              "选择框_口令踢人", "选择框_关键字踢人", "选择框_踢人",
                              "选择框_链接踢人", "选择框_图片踢人", "选择框_二维码踢人",
                              "选择框_智能回复", "选择框_定时"}) {
        window.SetChecked(L(box), true);
      }
      const char* const texts[][2] = {
          {"编辑框_新人图片", "欢迎"},     {"编辑框_新人文字", "欢迎新朋友，请先看群公告"},
          {"编辑框_好友图片", "问候"},     {"编辑框_人数", "3"},
          {"编辑框_人数图片", "人数"},     {"编辑框_人数文字", "本群又来了三位新朋友"},
          {"编辑框_定时", "2"},           {"编辑框_定时图片", "定时"},
          {"编辑框_定时文字", "每日提醒：文明聊天"}, {"编辑框_字数", "60"},
          {"编辑框2", "招兼职\r\n招代理\r\n卖东西\r\n说脏话"}, {"编辑框_违规", "因违规被移除群聊"}};
      for (const auto& t : texts) window.SetControlText(L(t[0]), L(t[1]));
      const std::string admins = L("超级列表框_管理员");
      const int admin = window.AppendRow(admins, "1");
      window.SetCellText(admins, admin, 1, L("演示群"));
      window.SetCellText(admins, admin, 2, group_);
      window.SetCellText(admins, admin, 3, L("群主老王"));
      window.SetCellText(admins, admin, 4, "@demo_owner");
      Log("登录成功。已打开各项规则，并把“群主老王”设为“演示群”的管理员。");
      Log("请在“微信群”页勾选“演示群”前的方框：机器人只管理勾选的群。");
      stage_ = 2;
      return;
    }
    case 2:
      if (tickWaitStart_ == 0) tickWaitStart_ = seconds_;
      for (int i = 0; i < window.RowCount(groups); ++i) {
        if (window.CellText(groups, i, 2) != group_) continue;
        if (!window.IsRowTicked(groups, i) && seconds_ - tickWaitStart_ >= kTickWaitSeconds) {
          window.SetRowTicked(groups, i, true);  // an unattended demo goes on by itself
          Log("没有人勾选，演示替你勾选了“演示群”。");
        }
        if (window.IsRowTicked(groups, i)) {
          Log("“演示群”已勾选，热闹的群聊开始了。");
          stage_ = 3;
          nextEventAt_ = seconds_ + 2;
        }
      }
      return;
    default:
      if (seconds_ >= nextEventAt_) {
        PlayNext();
        nextEventAt_ = seconds_ + 5;
      }
  }
}

void Demo::PlayNext() {
  WindowPort& window = robot_->Port();
  switch (event_++) {
    case 0:
      Log("群主老王（管理员）邀请了小明：记录邀请并发送欢迎图文。");
      sim_->InjectInvitation(group_, "群主老王", {"小明"});
      break;
    case 1:
      Log("小红（不是管理员）拉了两个人进群：非管理员拉人秒踢。");
      sim_->InjectInvitation(group_, "小红", {"小刚", "小丽"});
      break;
    case 2:
      Log("广告哥发了关键字“招代理”：关键字秒踢。");
      sim_->InjectText(group_, "@demo_ad", "招代理");
      break;
    case 3:
      Log("话痨发了一大段文字：字数超限被移出。");
      sim_->InjectText(group_, "@demo_long", std::string(30, 'a') + std::string(40, 'b'));
      break;
    case 4:
      Log("链接侠分享了一个链接：发链接秒踢。");
      sim_->InjectLink(group_, "@demo_link", "限时优惠", "https://shop.example.invalid/");
      break;
    case 5:
      Log("晒图妹发了图片，二维码君发了二维码图片。");
      sim_->InjectImage(group_, "@demo_pic", true);
      sim_->InjectImage(group_, "@demo_qr", false);
      break;
    case 6:
      // The keyword and length rules take every text first; the smart reply needs them off.
      window.SetChecked(L("选择框_关键字踢人"), false);
      window.SetChecked(L("选择框_踢人"), false);
      Log("关掉关键字秒踢和字数踢人（它们排在智能回复之前），好奇宝宝@小助手问“价格”。");
      sim_->InjectText(group_, "@demo_ask", "价格", {"小助手"});
      break;
    case 7:
      Log("有人加机器人为好友：自动同意并发送问候图文。");
      sim_->InjectFriendRequest("@demo_newfriend", "路过的网友", "demo-ticket", "我是路过的网友");
      break;
    case 8:
      Log("好奇宝宝发“邀请排行”：机器人回复本群邀请排行榜。");
      sim_->InjectText(group_, "@demo_ask", "邀请排行");
      break;
    case 9:
      Log("群主老王发“邀请查询”：机器人回复他的邀请人数。");
      sim_->InjectText(group_, "@demo_owner", "邀请查询");
      break;
    case 10:
      Log("群主老王发“@好奇宝宝 踢”（管理员口令踢人）。");
      sim_->InjectText(group_, "@demo_owner", "踢", {"好奇宝宝"});
      break;
    default:
      Log("演示结束。可以继续勾选或取消各项设置，看看机器人的反应；关闭窗口即退出。");
      timer_.stop();
  }
}

}  // namespace qunbot
