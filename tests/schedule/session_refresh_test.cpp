/*
 * Checks the minute arithmetic and the session refresher. The refresher does nothing until logged
 * in, and its first call after login only records a reference minute. Once 3 minutes have passed
 * since that reference it re-runs the service init, moves the reference, and takes the own user
 * name the service returns.
 */
#include "schedule/session_refresh.h"

#include <gtest/gtest.h>

#include "robot/robot_context.h"
#include "tests/robot/fake_service.h"

namespace qunbot::testing {
namespace {

// Readings are minutes of the hour; when b is below a the hour has turned, so 57 then 0 counts 3
// and 59 then 1 counts 2.
TEST(SessionRefresh, MinuteRule) {
  struct Case {
    int a, b, elapsed;
  } cases[] = {{10, 12, 2}, {10, 13, 3}, {55, 58, 3}, {56, 59, 63}, {57, 0, 3}, {59, 1, 2}};
  for (const Case& c : cases) EXPECT_EQ(RefreshElapsedMinutes(c.a, c.b), c.elapsed);
  // The minute is read from the stamp's minute field, here 7; an empty stamp gives -1.
  EXPECT_EQ(MinuteOfStamp("2016年05月03日 03时07分09秒"), 7);
  EXPECT_EQ(MinuteOfStamp(""), -1);
}

TEST(SessionRefresh, ReferenceIsSetAfterLoginAndMovesWithEachRefresh) {
  RobotContext context;
  FakeService service;
  SessionRefresher refresher;
  service.ownUserName = "@fresh";
  EXPECT_FALSE(refresher.Refresh(context, service, 10));  // not logged in: nothing
  context.model.SetOwnNames("", "@old");
  EXPECT_FALSE(refresher.Refresh(context, service, 10));  // sets the reference
  EXPECT_FALSE(refresher.Refresh(context, service, 12));
  EXPECT_TRUE(service.Calls().empty());
  // Minute 13 is three minutes after the reference 10, so the init runs and its own user name
  // replaces the old one.
  EXPECT_TRUE(refresher.Refresh(context, service, 13));
  EXPECT_EQ(context.model.OwnUserName(), "@fresh");
  EXPECT_FALSE(refresher.Refresh(context, service, 15));  // reference moved to 13
  service.ownUserName = "";                                // a failed init keeps the name
  // At 16, three minutes after 13, the init runs again but returns no name, so Refresh reports
  // false and the model keeps the earlier name.
  EXPECT_FALSE(refresher.Refresh(context, service, 16));
  EXPECT_EQ(context.model.OwnUserName(), "@fresh");
  // Two init calls in all, at minutes 13 and 16.
  EXPECT_EQ(service.Calls().size(), 2u);
}

}  // namespace
}  // namespace qunbot::testing
