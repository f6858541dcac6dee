// libFuzzer target: the robot's handling of texts that come from the service: join notices and
// their cuts, the dispatch table, the list sort over arbitrary cell texts, the text searches, the
// code page 936 cuts and the display of emoji markup. Looks for crashes, hangs and broken
// invariants (the sort must give a permutation; a normalized notice ends in 群聊; a match is the
// part and never starts inside a four-byte character; a cut fits its bytes).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/text_helpers.h"
#include "robot/rules/dispatch_table.h"
#include "net/display_text.h"
#include "robot/rules/join_notice.h"
#include "robot/stats/list_sort.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string notice = qunbot::NormalizeJoinNotice(text);
  const std::string tail = "群聊";
  if (notice.size() < tail.size() || notice.compare(notice.size() - tail.size(), tail.size(), tail)) {
    std::abort();
  }
  qunbot::InviterOf(notice);
  qunbot::InviteeForRemoval(notice);
  qunbot::InviteeList(notice);

  const char* types[] = {"1", "3", "37", "49", "10000", "47"};
  qunbot::ChooseDispatchLine(types[flags % 6], text, text.substr(0, flags % 7),
                             [&](qunbot::Setting box) { return (static_cast<int>(box) + flags) % 2 != 0; });

  const std::string part = text.substr(text.size() / 2, flags % 5);
  for (size_t at = qunbot::FindText(text, part); at != std::string::npos && at < text.size();) {
    const size_t start = qunbot::LocalCharStart(text, at);
    if (text.compare(at, part.size(), part) != 0) std::abort();
    if (start != at && qunbot::LocalCharLength(text, start) == 4) std::abort();
    at = qunbot::FindText(text, part, start + qunbot::LocalCharLength(text, start));  // the next character
  }
  const size_t cut = qunbot::Cp936Prefix(text, flags);
  if (cut > text.size() || qunbot::Cp936Length(text.substr(0, cut)) > flags) std::abort();
  qunbot::DisplayText(text);

  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    cells.push_back(text.substr(start, at - start));
  }
  cells.push_back(text.substr(start));
  std::vector<int> order = qunbot::SortedRowOrder(
      cells, flags & 1 ? qunbot::SortCompare::kNumeric : qunbot::SortCompare::kText,
      flags & 2 ? qunbot::SortDirection::kDescending : qunbot::SortDirection::kAscending);
  std::sort(order.begin(), order.end());
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    if (order[i] != i) std::abort();
  }
  if (order.size() != cells.size()) std::abort();
  return 0;
}
