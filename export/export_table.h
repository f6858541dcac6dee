// ExportTable: one export (export/export_request.h) written as a file by a TableSink.
//
//   invitations: `邀请记录` in table order — 邀请人, 被邀请人, 微信群, 日期 — the rows of the group
//                (by 微信群) whose 日期 falls within the days (a row whose 日期 names no day is
//                left out only when a day is chosen);
//   removals:    `移除记录` — 时间, 微信群, 群成员, 规则, 消息 — likewise by 微信群 and 时间;
//   statistics:  `群统计` — 日期, 微信群, 消息, 入群, 移除, 移除明细, 发言最多 — likewise by 日期 (the
//                counts as numbers);
//   ranking:     the places given (Robot::RankInvitations) — 微信群, 名次, 群成员, 邀请有效人数.
// A table the file lacks (nothing removed yet, no statistics yet) exports its header alone.
//
// The rows are read under the store's lock (InvitationStore::WalkTable) and written as they come:
// memory does not grow with the rows. Threads: any but a view's (it reads the whole table).
// Failures come back as local text ("" for success): the store closed or damaged, the file not
// writable, the disk full.
#ifndef QUNBOT_EXPORT_EXPORT_TABLE_H_
#define QUNBOT_EXPORT_EXPORT_TABLE_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_request.h"
#include "robot/stats/invitation_ranking.h"

namespace qunbot {

class InvitationStore;

struct ExportResult {
  std::string problem;  // "" when the file is whole
  size_t rows = 0;      // rows written, the header not counted
};

// Writes the export into `file` itself (made or replaced).
ExportResult ExportTable(InvitationStore& store, const ExportRequest& request,
                         const std::vector<RankingPlace>& ranking,
                         const std::filesystem::path& file);

// Writes it under a temporary name beside `target` and gives it the target's name only once it
// is whole (robot/files/durable_file.h): a failure leaves `target` as it was.
ExportResult ExportToFile(InvitationStore& store, const ExportRequest& request,
                          const std::vector<RankingPlace>& ranking,
                          const std::filesystem::path& target);

}  // namespace qunbot

#endif  // QUNBOT_EXPORT_EXPORT_TABLE_H_
