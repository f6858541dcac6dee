// The names of the main window's controls that the robot's rules read and write, and the
// columns of its three lists. Constants only; any thread.
#ifndef QUNBOT_ROBOT_CONTROLS_H_
#define QUNBOT_ROBOT_CONTROLS_H_

namespace qunbot::controls {

// Lists.
inline constexpr const char* kGroupList = "超级列表框_微信群";
inline constexpr const char* kMemberList = "超级列表框_群成员";
inline constexpr const char* kAdminList = "超级列表框_管理员";

// Columns of the group list.
inline constexpr int kGroupName = 1;       // 群名称
inline constexpr int kGroupUserName = 2;   // username
inline constexpr int kGroupTotal = 3;      // 总邀请
inline constexpr int kGroupSinceLast = 4;  // 计次邀请

// Columns of the member list.
inline constexpr int kMemberSeq = 0;          // 序号
inline constexpr int kMemberNick = 1;         // 昵称
inline constexpr int kMemberDisplay = 2;      // 群昵称
inline constexpr int kMemberUserName = 3;     // username
inline constexpr int kMemberInviteCount = 4;  // 邀请统计
inline constexpr int kMemberColumns = 7;      // … 微信群, 群id

// Columns of the member list that name the group.
inline constexpr int kMemberGroupName = 5;  // 微信群
inline constexpr int kMemberGroupId = 6;    // 群id

// Columns of the admin list.
inline constexpr int kAdminGroupName = 1;  // 所在群
inline constexpr int kAdminGroupId = 2;   // 群id
inline constexpr int kAdminNick = 3;      // 群昵称
inline constexpr int kAdminUserName = 4;  // id

// Friend requests.
inline constexpr const char* kFriendAccept = "选择框_好友";
inline constexpr const char* kFriendPicture = "编辑框_好友图片";
inline constexpr const char* kFriendText = "编辑框_好友文字";

// Invitations.
inline constexpr const char* kInviteForbid = "选择框_禁止";
inline constexpr const char* kInviteDoubleKick = "选择框_双踢";
inline constexpr const char* kNoticeText = "编辑框_违规";
inline constexpr const char* kWelcomeOn = "选择框_新人";
inline constexpr const char* kWelcomePicture = "编辑框_新人图片";
inline constexpr const char* kWelcomeText = "编辑框_新人文字";
inline constexpr const char* kEveryNOn = "选择框_人数";
inline constexpr const char* kEveryN = "编辑框_人数";
inline constexpr const char* kEveryNPicture = "编辑框_人数图片";
inline constexpr const char* kEveryNText = "编辑框_人数文字";

// Moderation.
inline constexpr const char* kKeywords = "编辑框2";
inline constexpr const char* kLengthLimit = "编辑框_字数";
inline constexpr const char* kCommandKick = "选择框_口令踢人";
inline constexpr const char* kKeywordKick = "选择框_关键字踢人";
inline constexpr const char* kLengthKick = "选择框_踢人";
inline constexpr const char* kLinkKick = "选择框_链接踢人";
inline constexpr const char* kPictureKick = "选择框_图片踢人";
inline constexpr const char* kQrCodeKick = "选择框_二维码踢人";

// Smart reply.
inline constexpr const char* kSmartReply = "选择框_智能回复";

// Timed broadcast.
inline constexpr const char* kBroadcastOn = "选择框_定时";
inline constexpr const char* kBroadcastMinutes = "编辑框_定时";
inline constexpr const char* kBroadcastPicture = "编辑框_定时图片";
inline constexpr const char* kBroadcastText = "编辑框_定时文字";

// The log box and the connection's status line.
inline constexpr const char* kLogBox = "编辑框_jilu";
inline constexpr const char* kConnectionStatus = "标签_连接状态";

// Timers.
inline constexpr const char* kMinuteTimer = "时钟2";
inline constexpr const char* kRefreshTimer = "时钟3";

}  // namespace qunbot::controls

#endif  // QUNBOT_ROBOT_CONTROLS_H_
