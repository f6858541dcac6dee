/*
 * Checks the once-a-minute tick: each tick sets the caption to the minutes run, and a broadcast
 * falls due every N ticks, where N is the leading number in the minutes field. A due broadcast
 * starts only on a tick where the box is on.
 */
#include "schedule/minute_tick.h"

#include <gtest/gtest.h>

#include "robot/state/robot_model.h"
#include "tests/robot/test_view.h"

namespace qunbot::testing {
namespace {

TEST(MinuteTick, CaptionCountsMinutes) {
  EXPECT_EQ(RunningCaption(1), "云雀微信群机器人……版本号1.1……软件已运行1分钟");
  EXPECT_EQ(RunningCaption(125), "云雀微信群机器人……版本号1.1……软件已运行125分钟");
}

// In the second case the broadcast is already due while the box is off, so it starts at tick 7,
// the first ticked one, and again 2 ticks later at 9. Text with no leading number reads as 0 and
// fires every tick. Empty text never fires.
TEST(MinuteTick, BroadcastFallsDueEveryNMinutes) {
  struct Case {
    const char* name;
    std::string minutesText;
    // The box's state at each tick; the ticks at which a broadcast starts.
    std::vector<bool> box;
    std::vector<int> broadcasts;
  } cases[] = {
      {"every 2", "2", {1, 1, 1, 1, 1}, {2, 4}},
      {"off for a while, then at once", "2", {0, 0, 0, 0, 0, 0, 1, 1, 1}, {7, 9}},
      {"no number reads 0: every minute", "abc", {1, 1, 1}, {1, 2, 3}},
      {"empty never", "", {1, 1, 1}, {}},
      {"leading number", "3分钟", {1, 1, 1, 1, 1, 1}, {3, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RobotModel model;
    TestView view(model);
    view.SetControlText("编辑框_定时", c.minutesText);
    MinuteTicker ticker;
    std::vector<int> at;
    for (size_t i = 0; i < c.box.size(); ++i) {
      view.SetChecked("选择框_定时", c.box[i]);
      // Tick reports whether this minute starts a broadcast; ticks count from 1, so loop index i
      // is tick i + 1.
      if (ticker.Tick(model)) at.push_back(static_cast<int>(i) + 1);
      EXPECT_EQ(view.Title(), RunningCaption(static_cast<int>(i) + 1));
    }
    EXPECT_EQ(at, c.broadcasts);
    // Run minutes count every tick, whether the box is on or off.
    EXPECT_EQ(ticker.RunMinutes(), static_cast<int>(c.box.size()));
  }
}

}  // namespace
}  // namespace qunbot::testing
