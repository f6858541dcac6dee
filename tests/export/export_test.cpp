// The exports of invitations, removals, statistics and the ranking as CSV and XLSX files, read back
// by Python's csv module and openpyxl and compared with what mdb-export reads from the same
// database; the group and day choices; names with markup, control characters and formula starts;
// and a failed export leaves nothing under the chosen name.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "export/export_table.h"
#include "export/table_sink.h"
#include "net/display_text.h"
#include "net/local_text_codec.h"
#include "storage/invitation_store.h"
#include "tests/storage/table_readers.h"
#include "tests/storage/test_support.h"

namespace qunbot {
namespace {

namespace fs = std::filesystem;
using storage_test::Rows;

// Rows as Python's readers see the file.
Rows ReadBack(const fs::path& file) {
  // The reader script is run on the file, and its output is printed if it exits with an error, so
  // a failed read explains itself in the test log.
  const storage_test::Output out = storage_test::RunProgram({"/usr/bin/python3", QB_READ_EXPORT, file.string()});
  EXPECT_EQ(out.exitCode, 0) << out.out;
  // JSON is parsed without exceptions: output that is not JSON yields no rows, so the comparison
  // fails instead of the test aborting.
  const nlohmann::json json = nlohmann::json::parse(out.out, nullptr, false);
  if (json.is_discarded()) return {};
  return json["rows"].get<Rows>();
}

// A cell as the export shows a stored text: the views' cleaning, and in CSV the formula guard.
std::string Shown(const std::string& utf8, ExportFormat format) {
  // The stored text goes to the local encoding and through DisplayUtf8, the same cleaning the
  // views apply, so markup and control characters are expected as a view would show them.
  std::string shown = DisplayUtf8(Utf8ToLocal(utf8));
  // Only the first character matters: "=1+2" becomes "'=1+2" but "a=b" stays; an empty cell gets
  // no guard.
  if (format == ExportFormat::kCsv && !shown.empty() && std::string("=+-@").find(shown[0]) != std::string::npos)
    shown = "'" + shown;
  if (format == ExportFormat::kXlsx) {  // XML reads a line break as "\n"
    // Every "\r\n" loses its "\r", searching again from the start each time: "换\r\n行" is expected
    // back as "换\n行".
    for (size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
  }
  return shown;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.OpenInvitationStore(dir_.path());
    ASSERT_TRUE(store_.IsOpen());
    // Names an operator's spreadsheet must show as they are, and never run.
    const std::vector<std::string> names = {
        "甲", "逗,号", "引\"号", "=1+2", "+8613800000000", "-减", "@所有人",
        "<span class=\"emoji emoji1f389\"></span>派对", "控\x01制", "换\r\n行"};
    // Rows with i of 0, 3, 6 or 9 go to 别的群 (four rows), the other six to 测试群, and row i falls on
    // day i+1, so the ten rows span 1 to 10 May.
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string group = i % 3 == 0 ? "别的群" : "测试群";
      const std::string day = std::to_string(1 + i);
      ASSERT_TRUE(store_.InsertInvitation(names[i], "新人" + std::to_string(i), group,
                                          "2026年5月" + day + "日8时5分3秒"));
      // The removed member and the removal's message are both the tricky name, so each column
      // meets the same markup and formula starts.
      ASSERT_TRUE(store_.InsertRemoval({"2026年5月" + day + "日9时", group, names[i], "关键字：招代理", names[i]}));
    }
    // Two statistics rows, keyed by day and group, are filled by the callback; talkers begins with
    // "=" and holds a line break, exercising the CSV guard and the XLSX line-end rule together.
    ASSERT_TRUE(store_.UpdateStatistics({{"2026-05-01", "测试群"}, {"2026-05-02", "别的群"}},
                                        [](StatisticsRow& row) {
                                          row.messages = 12;
                                          row.joins = 3;
                                          row.removals = 1;
                                          row.byRule = "关键字：1";
                                          row.talkers = "=甲：7\r\n乙：5";
                                        }));
  }
  fs::path Database() const { return dir_.path() / fs::path(u8"数据库.mdb"); }

  storage_test::TempDir dir_;
  InvitationStore store_;
};

TEST_F(ExportTest, EachTableReadsBackAsMdbExportReadsTheDatabase) {
  struct Case {
    ExportWhat what;
    const char* table;
    std::vector<std::string> header;
  };
  const std::vector<Case> cases = {
      {ExportWhat::kInvitations, "邀请记录", {"邀请人", "被邀请人", "微信群", "日期"}},
      {ExportWhat::kRemovals, "移除记录", {"时间", "微信群", "群成员", "规则", "消息"}},
      {ExportWhat::kStatistics, "群统计", {"日期", "微信群", "消息", "入群", "移除", "移除明细", "发言最多"}},
  };
  for (const Case& c : cases) {
    // What mdb-export reads from the database file is the expected content, so the export is
    // checked against the stored data and not against the store's own reader.
    const Rows stored = storage_test::ReadWithMdbExport(Database(), LocalToUtf8(c.table));
    ASSERT_FALSE(stored.empty()) << c.table;
    for (ExportFormat format : {ExportFormat::kCsv, ExportFormat::kXlsx}) {
      SCOPED_TRACE(std::string(ExportWhatWord(c.what)) + (format == ExportFormat::kCsv ? " csv" : " xlsx"));
      const fs::path file = dir_ / (std::string("out") + (format == ExportFormat::kCsv ? ".csv" : ".xlsx"));
      // The ranking is empty because these tables come from the store; rows counts data rows,
      // which excludes the header.
      const ExportResult result = ExportTable(store_, WholeTable(c.what, format), {}, file);
      ASSERT_EQ(result.problem, "");
      EXPECT_EQ(result.rows, stored.size());
      // The first row starts empty and receives the header; each stored row follows, every cell
      // mapped through Shown for this format.
      Rows expected = {{}};
      for (const std::string& name : c.header) expected[0].push_back(LocalToUtf8(name));
      for (const auto& row : stored) {
        expected.emplace_back();
        for (const std::string& cell : row) expected.back().push_back(Shown(cell, format));
      }
      EXPECT_EQ(ReadBack(file), expected);
    }
  }
}

TEST_F(ExportTest, TheGroupAndTheDaysChooseTheRows) {
  struct Case {
    ExportWhat what;
    std::string group, from, to;
    size_t rows;
  };
  // An empty group or day means no limit, and both days are inclusive: 2026-05-03 to 2026-05-05
  // takes days 3, 4 and 5, and a range ending 2026-04-30 lies before every row.
  const std::vector<Case> cases = {
      {ExportWhat::kInvitations, "", "", "", 10},
      {ExportWhat::kInvitations, "测试群", "", "", 6},
      {ExportWhat::kInvitations, "", "2026-05-03", "2026-05-05", 3},
      {ExportWhat::kInvitations, "别的群", "2026-05-04", "", 3},  // the 4th, 7th and 10th
      {ExportWhat::kInvitations, "", "", "2026-04-30", 0},
      {ExportWhat::kRemovals, "测试群", "2026-05-02", "2026-05-02", 1},
      {ExportWhat::kStatistics, "", "2026-05-02", "", 1},
      {ExportWhat::kStatistics, "没有的群", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ExportWhatWord(c.what)) + " " + c.group + " " + c.from + ".." + c.to);
    const fs::path file = dir_ / "chosen.csv";
    const ExportResult result = ExportTable(store_, {.what = c.what, .format = ExportFormat::kCsv, .group = c.group, .fromDay = c.from, .toDay = c.to}, {}, file);
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.rows, c.rows);
    // The file always holds the header plus the counted rows, so even zero rows read back as one
    // line.
    EXPECT_EQ(ReadBack(file).size(), c.rows + 1);
  }
}

TEST_F(ExportTest, TheRankingIsWrittenAsGivenAndAMissingTableGivesItsHeader) {
  // The ranking comes from the caller, not the store; in XLSX "=乙" is written unguarded and the
  // numbers read back as the strings "1" and "3".
  const std::vector<RankingPlace> ranking = {{"测试群", 1, "甲", 3}, {"测试群", 2, "=乙", 0}};
  const fs::path file = dir_ / "ranking.xlsx";
  ASSERT_EQ(ExportTable(store_, WholeTable(ExportWhat::kRanking, ExportFormat::kXlsx), ranking, file).problem, "");
  EXPECT_EQ(ReadBack(file), (Rows{{LocalToUtf8("微信群"), LocalToUtf8("名次"), LocalToUtf8("群成员"), LocalToUtf8("邀请有效人数")},
                                  {LocalToUtf8("测试群"), "1", LocalToUtf8("甲"), "3"},
                                  {LocalToUtf8("测试群"), "2", LocalToUtf8("=乙"), "0"}}));

  storage_test::TempDir fresh;
  InvitationStore empty;
  empty.OpenInvitationStore(fresh.path());
  // A freshly opened store with nothing inserted still exports without a problem, and the file
  // holds only the header.
  const ExportResult none = ExportTable(empty, WholeTable(ExportWhat::kStatistics, ExportFormat::kCsv), {}, fresh / "s.csv");
  EXPECT_EQ(none.problem, "");
  EXPECT_EQ(ReadBack(fresh / "s.csv").size(), 1u);
}

TEST_F(ExportTest, AFailedExportSaysWhyAndLeavesTheChosenNameAsItWas) {
  // A folder that does not exist, and a closed store: a clear message, no file.
  const fs::path nowhere = dir_ / "没有的文件夹" / "out.csv";
  // A missing folder gives a non-empty problem and creates nothing at the path, not even the
  // folder.
  const ExportResult noFolder = ExportToFile(store_, WholeTable(ExportWhat::kInvitations, ExportFormat::kCsv), {}, nowhere);
  EXPECT_NE(noFolder.problem, "");
  EXPECT_FALSE(fs::exists(nowhere));

  const fs::path target = dir_ / "kept.xlsx";
  // The target already holds "old"; with the store closed the export fails, and the bytes must be
  // unchanged, so the target is never truncated or replaced before the export has succeeded.
  std::ofstream(target, std::ios::binary) << "old";
  store_.CloseInvitationStore();
  const ExportResult closed = ExportToFile(store_, WholeTable(ExportWhat::kInvitations, ExportFormat::kXlsx), {}, target);
  EXPECT_NE(closed.problem, "");
  EXPECT_EQ(storage_test::FileBytes(target), "old");
}

TEST(CsvCell, QuotesWhatMustBeQuotedAndGuardsFormulaStarts) {
  // A comma or a quote forces quoting, with each inner quote doubled; a line break is quoted too;
  // formula starts take an apostrophe outside any quoting.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"甲", "甲"},          {"a,b", "\"a,b\""},      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=1+2", "'=1+2"},     {"+1", "'+1"},           {"-1", "'-1"},
      {"@x", "'@x"},         {"a=b", "a=b"},          {"两\r\n行", "\"两\r\n行\""},
      {"", ""},
  };
  // Input is given in the local encoding and the expected cell is compared in UTF-8.
  for (const auto& [local, csv] : cases) EXPECT_EQ(CsvCell(local), LocalToUtf8(csv)) << csv;
}

TEST(ExportFileName, NamesTheTableTheGroupAndTheDayAsAFileMayBeNamed) {
  struct Case {
    ExportWhat what;
    ExportFormat format;
    std::string group, name;
  };
  // The name is the table's word, the group when there is one, then the given day and the
  // extension; each of the seven characters : * ? " < > | after "c" becomes an underscore, as do
  // the slashes, the control character takes the form views show, and emoji markup is replaced by
  // its character.
  const std::vector<Case> cases = {
      {ExportWhat::kInvitations, ExportFormat::kCsv, "", "邀请记录-2026-05-09.csv"},
      {ExportWhat::kRanking, ExportFormat::kXlsx, "测试群", "邀请排行-测试群-2026-05-09.xlsx"},
      {ExportWhat::kRemovals, ExportFormat::kCsv, "a/b\\c:*?\"<>|\x01", "移除记录-a_b_c_______" + Utf8ToLocal("\xE2\x90\x81") + "-2026-05-09.csv"},  // ␁, as views show it
      {ExportWhat::kStatistics, ExportFormat::kCsv, "<span class=\"emoji emoji1f389\"></span>派对",
       "群统计-" + Utf8ToLocal("\xF0\x9F\x8E\x89") + "派对-2026-05-09.csv"},
  };
  for (const Case& c : cases) {
    ExportRequest request = WholeTable(c.what, c.format);
    request.group = c.group;
    EXPECT_EQ(LocalToUtf8(ExportFileName(request, "2026-05-09")), LocalToUtf8(c.name));
  }
}

}  // namespace
}  // namespace qunbot
