/*
 * Answers the console's export request. ReadRequest turns the query into an ExportRequest and a
 * group row. ExportAnswer lets one export run at a time. Export first waits for the robot's
 * ranking job when the ranking is asked for. It then has ExportTable write the file to a temporary
 * path, reads the file back as the body and removes it. The download carries a Content-Disposition
 * with an ASCII name and the local name in RFC 5987 form.
 */
#include "console/export_api.h"

#include <fstream>
#include <random>
#include <sstream>

#include "console/job_wait.h"
#include "console/statistics_api.h"
#include "export/export_table.h"
#include "net/local_text_codec.h"
#include "robot/robot.h"
#include "robot/stats/daily_statistics.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

std::atomic<bool> exporting{false};  // one export at a time: the finished file is held once

HttpAnswer Answer(const ApiReply& reply) {
  HttpAnswer answer;
  answer.status = reply.status;
  answer.body = reply.body;
  answer.contentType = reply.contentType;
  return answer;
}

HttpAnswer Refusal(int status, const std::string& error) { return Answer(ErrorReply(status, error)); }

// RFC 5987: the file's UTF-8 name, its other bytes as %XX.
std::string EncodedName(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       std::string_view("-._~").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {  // ASCII only, whatever the locale says
      out += static_cast<char>(c);
    } else {
      out += '%';
      // Each byte that is not plain becomes "%" and two upper-case hex digits: a space gives
      // "%20", the byte 0xE4 gives "%E4".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The request's parameters, or the 400 answer that says what is wrong.
std::optional<ExportRequest> ReadRequest(Robot& robot, const HttpRequest& http, RowId* row,
                                         HttpAnswer* refusal) {
  ExportRequest request;
  if (!ReadExportWhat(http.Query("what"), &request.what)) {
    *refusal = Refusal(400, "what: one of invitations, ranking, removals, statistics");
    return std::nullopt;
  }
  if (!ReadExportFormat(http.Query("format"), &request.format)) {
    *refusal = Refusal(400, "format: csv or xlsx");
    return std::nullopt;
  }
  ApiReply error;
  // A refusal from GroupRowOf is passed on unchanged.
  const std::optional<RowId> group = GroupRowOf(robot, http.Query("group"), true, &error);
  if (!group) {
    *refusal = Answer(error);
    return std::nullopt;
  }
  *row = *group;
  // The same checks run for from and to. An empty value means no limit, and a given one is refused
  // for the ranking.
  for (const auto& [name, day] : {std::pair{"from", &request.fromDay}, std::pair{"to", &request.toDay}}) {
    const std::string text = http.Query(name);
    if (text.empty()) continue;
    if (request.what == ExportWhat::kRanking) {
      *refusal = Refusal(400, std::string(name) + ": the ranking has no days");
      return std::nullopt;
    }
    if (!ReadDay(text, day)) {
      *refusal = Refusal(400, std::string(name) + ": a day as YYYY-MM-DD");
      return std::nullopt;
    }
  }
  // Days are compared as text, which puts YYYY-MM-DD days in order; either end may be left open.
  if (!request.fromDay.empty() && !request.toDay.empty() && request.fromDay > request.toDay) {
    *refusal = Refusal(400, "from: a day after to");
    return std::nullopt;
  }
  // Row 0 leaves request.group empty. Any other row is looked up in a snapshot, and the group
  // stays empty when the row is no longer listed.
  if (*row != 0) {
    for (const GroupRow& each : robot.Model().Snapshot().groups)
      if (each.id == *row) request.group = each.name;
  }
  return request;
}

HttpAnswer Export(Robot& robot, const ExportRequest& request, RowId row,
                  const std::atomic<bool>& stopping, int timeoutMs) {
  using Ranked = std::pair<std::vector<RankingPlace>, std::string>;
  std::vector<RankingPlace> ranking;
  if (request.what == ExportWhat::kRanking) {
    // WaitForJob blocks this handler thread until RankInvitations calls back, `stopping` is set or
    // timeoutMs passes; nullopt means no result came.
    const std::optional<Ranked> ranked = WaitForJob<Ranked>(
        [&](std::function<void(Ranked)> done) {
          robot.RankInvitations(row, [done = std::move(done)](std::vector<RankingPlace> places,
                                                              std::string problem) {
            done({std::move(places), std::move(problem)});
          });
        },
        stopping, timeoutMs);
    if (!ranked) return Refusal(503, "the ranking is not ready");
    if (!ranked->second.empty()) return Refusal(503, LocalToUtf8(ranked->second));
    ranking = ranked->first;
  }
  // The robot writes its statistics before ExportTable reads the store.
  if (request.what == ExportWhat::kStatistics) robot.WriteStatistics();
  InvitationStore* store = robot.Context().store;
  if (store == nullptr) return Refusal(500, "no database");
  std::error_code ec;
  // A random number in the name keeps each export's path apart; the extension follows the format.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path(ec) /
      ("qunbot-export-" + std::to_string(std::random_device{}()) +
       (request.format == ExportFormat::kCsv ? ".csv" : ".xlsx"));
  const ExportResult result = ExportTable(*store, request, ranking, file);
  HttpAnswer answer;
  if (result.problem.empty()) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Reaching the end of the file sets eof, which counts as success; a read that stopped earlier
    // gives 500.
    if (!in.good() && !in.eof()) {
      answer = Refusal(500, "the export file could not be read back");
    } else {
      answer.body = std::move(bytes).str();
    }
  } else {
    answer = Refusal(500, LocalToUtf8(result.problem));
  }
  // The temporary file is removed whether the export succeeded or not.
  std::filesystem::remove(file, ec);
  if (answer.status != 200) return answer;
  answer.contentType = request.format == ExportFormat::kCsv
                           ? "text/csv; charset=utf-8"
                           : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  const std::string day = DayOf(robot.Context().clock->Now());
  const std::string name = LocalToUtf8(ExportFileName(request, day));
  // An ASCII name for clients that ignore filename*: for example "qunbot-" + the export's word +
  // "-" + the day + ".csv".
  const std::string plain = std::string("qunbot-") + ExportWhatWord(request.what) + "-" + day +
                            (request.format == ExportFormat::kCsv ? ".csv" : ".xlsx");
  answer.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + plain +
                                                         "\"; filename*=UTF-8''" + EncodedName(name));
  return answer;
}

}  // namespace

HttpAnswer ExportAnswer(Robot& robot, const HttpRequest& request, const std::atomic<bool>& stopping,
                        int timeoutMs) {
  HttpAnswer refusal;
  RowId row = 0;
  const std::optional<ExportRequest> wanted = ReadRequest(robot, request, &row, &refusal);
  // Parameters are checked before the flag is taken, so a bad request never holds up another
  // export.
  if (!wanted) return refusal;
  // exchange sets the flag and returns its old value in one step, so of two requests at once only
  // one sees false.
  if (exporting.exchange(true)) return Refusal(503, "an export is being made");
  HttpAnswer answer = Export(robot, *wanted, row, stopping, timeoutMs);
  exporting = false;
  return answer;
}

}  // namespace qunbot
