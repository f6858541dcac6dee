// The guard's address rules where browsers and the C library write addresses their own way: a
// console on port 80 named without its port (browsers drop the default port from Host), and the
// short IPv4 forms ("127.1") that are loopback all the same.
#include "console/request_guard.h"

#include <gtest/gtest.h>

#include "console/console_server.h"

namespace qunbot {
namespace {

TEST(RequestGuard, PortEightyMayGoUnnamedAndShortLoopbackFormsAreLoopback) {
  const RequestGuard on80("t", 80, "127.0.0.1", true), on8470("t", 8470, "127.0.0.1", true);
  const struct {
    const RequestGuard& guard;
    const char* host;
    bool allowed;
  } cases[] = {
      {on80, "127.0.0.1", true},
      {on80, "localhost", true},
      {on80, "127.0.0.1:80", true},
      {on80, "[::1]", true},
      {on80, "127.0.0.1:8470", false},
      {on80, "evil.example", false},
      {on8470, "127.0.0.1", false},
      {on8470, "127.0.0.1:8470", true},
      {on8470, "[::1]:8470", true},
      {on8470, "localhost:80", false},
      {on8470, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.guard.HostAllowed(c.host), c.allowed) << c.host;

  EXPECT_TRUE(IsLoopbackAddress("127.1"));
  EXPECT_TRUE(IsLoopbackAddress("127.0.0.1"));
  EXPECT_TRUE(IsLoopbackAddress("::1"));
  EXPECT_TRUE(IsLoopbackAddress("localhost"));
  EXPECT_FALSE(IsLoopbackAddress("0.0.0.0"));
  EXPECT_FALSE(IsLoopbackAddress("192.168.1.2"));
  EXPECT_EQ(BindAddress("127.1"), "127.0.0.1");
  EXPECT_EQ(BindAddress("localhost"), "127.0.0.1");
  EXPECT_EQ(BindAddress("::1"), "::1");
}

}  // namespace
}  // namespace qunbot
