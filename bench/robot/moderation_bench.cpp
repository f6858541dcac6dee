// moderation_bench: figures for the moderation rules. Run by hand: build/bin/moderation_bench.
//
// 1. Keyword matching: a list of 20,000 lines (a third plain, a third wildcard, a third "re:")
//    against a message of 2 KB that matches none of them (every kind is tried): the time to make
//    the list ready, and the CPU time of one match (median and 99th percentile of 2,001).
// 2. The CPU time of one ordinary chat message through the rules (HandleMessage over a scripted
//    service, no view), median of 20,001 messages from 200 members: with the rules as the form had
//    them before (the keyword rule with its four words, the length rule), and with every new rule
//    on as well (a keyword list of every kind, 警告次数, 白名单, 黑名单自动踢 with a blacklist,
//    刷屏), and their ratio.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "robot/moderation/keyword_patterns.h"
#include "robot/robot_context.h"
#include "robot/rules/group_dispatch.h"
#include "tests/robot/fake_service.h"
#include "tests/robot/test_view.h"

namespace qunbot {
namespace {

double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(share * (values.size() - 1))];
}

// 20,000 lines of the three kinds, as an operator's list might grow.
std::string MixedList(int lines) {
  std::string list;
  for (int i = 0; i < lines; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 3) {
      case 0:
        list += "广告词" + n;
        break;
      case 1:
        list += i % 2 ? "*加微信" + n + "*" : "代理" + n + "*";
        break;
      case 2:
        list += i % 2 ? "re:兼职" + n + ".{0,4}日结" : "re:(?i)v[x信]" + n + "[:：]?\\d{5,}";
        break;
    }
    list += "\r\n";
  }
  return list;
}

std::string ChatMessage(size_t bytes) {
  std::string message;
  while (message.size() < bytes)
    message += "今天天气不错，大家晚上一起吃饭吗？我在楼下等你们 12:30 见。";
  return message.substr(0, bytes - bytes % 2);
}

void KeywordFigures() {
  const std::string list = MixedList(20000);
  double t0 = ThreadCpuSeconds();
  const KeywordPatterns patterns(list);
  const double ready = ThreadCpuSeconds() - t0;
  const std::string message = ChatMessage(2048);
  std::vector<double> times;
  int matched = 0;
  for (int i = 0; i < 2001; ++i) {
    t0 = ThreadCpuSeconds();
    matched += patterns.Match(message) ? 1 : 0;
    times.push_back(ThreadCpuSeconds() - t0);
  }
  std::printf(
      "keyword list of 20,000 lines (plain, wildcard, re:), %zu bytes: ready in %.0f ms CPU, %zu "
      "bad lines\n",
      list.size(), ready * 1000, patterns.Problems().size());
  std::printf(
      "  one match against a %zu-byte message: median %.1f us CPU, p99 %.1f us (%d matched)\n",
      message.size(), Percentile(times, 0.5) * 1e6, Percentile(times, 0.99) * 1e6, matched);
}

// A clock a second further on at each reading: 200 members taking turns write one message each
// every 200 seconds, an ordinary group's pace (the flood rule counts, nobody floods).
class SteppingClock : public Clock {
 public:
  bool WaitFor(std::stop_token, int) override { return true; }
  std::time_t Now() override { return now_++; }

 private:
  std::time_t now_ = 1714700000;
};

struct Bench {
  Bench() {
    context.clock = &clock;
    context.model.SetOwnNames("小助手", "@robotself");
    view.AddGroup("群", "@@g", true);
    for (int i = 0; i < 200; ++i) {
      service.members["@@g"].push_back(
          {"@u" + std::to_string(i), "成员" + std::to_string(i), "成员" + std::to_string(i)});
    }
    view.SetChecked("选择框_关键字踢人", true);
    view.SetChecked("选择框_踢人", true);
    view.SetControlText("编辑框_字数", "200");
    view.SetControlText("编辑框2", "招兼职\r\n招代理\r\n卖东西\r\n说脏话");
  }
  void EveryNewRuleOn() {
    view.SetControlText(
        "编辑框2",
        "招兼职\r\n招代理\r\n卖东西\r\n说脏话\r\n*加微信*\r\n加V*\r\nre:兼职.{0,4}日结\r\n"
        "re:(?i)v[x信][:：]?\\d{5,}\r\n*代理*赚钱*");
    view.SetControlText("编辑框_警告次数", "2");
    std::string whitelist;
    for (int i = 0; i < 20; ++i) whitelist += "白名单" + std::to_string(i) + "\r\n";
    view.SetControlText("编辑框_白名单", whitelist);
    view.SetChecked("选择框_黑名单自动踢", true);
    view.SetControlText("编辑框_刷屏条数", "10");
    view.SetControlText("编辑框_刷屏秒数", "60");
    for (int i = 0; i < 50; ++i) {
      BlacklistRow row;
      row.group = "群";
      row.member = "走了的" + std::to_string(i);
      row.reason = "关键字：招代理";
      context.model.AddToBlacklist(row);
    }
  }
  // Median CPU time of one ordinary message through the rules.
  double MessageMedian(int n) {
    std::vector<double> times;
    const std::string text = "今天天气不错，大家晚上一起吃饭吗？";
    for (int i = 0; i < n; ++i) {
      IncomingMessage message{"@@g", "1", "@u" + std::to_string(i % 200) + ":<br/>" + text,
                              "",    "",  std::to_string(i + 1),
                              ""};
      const double t0 = ThreadCpuSeconds();
      HandleMessage(context, service, message);
      times.push_back(ThreadCpuSeconds() - t0);
    }
    return Percentile(times, 0.5);
  }

  SteppingClock clock;
  RobotContext context;
  testing::FakeService service;
  testing::TestView view{context.model};
};

void MessageFigures() {
  Bench before;
  const double today = before.MessageMedian(20001);
  Bench after;
  after.EveryNewRuleOn();
  const double everything = after.MessageMedian(20001);
  std::printf("one chat message through the rules (median of 20,001, CPU):\n");
  std::printf("  the rules as before (keyword rule, 4 words; length rule): %.1f us\n", today * 1e6);
  std::printf(
      "  every new rule on as well (keywords of every kind, warnings, whitelist, blacklist, "
      "flood): %.1f us\n",
      everything * 1e6);
  std::printf("  ratio %.2fx; messages removed: %zu, %zu\n", everything / today,
              before.service.Calls().size(), after.service.Calls().size());
}

}  // namespace
}  // namespace qunbot

int main() {
  qunbot::KeywordFigures();
  qunbot::MessageFigures();
  return 0;
}
