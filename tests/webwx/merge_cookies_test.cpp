#include <gtest/gtest.h>

#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

struct MergeCase {
  const char* jar;
  const char* fresh;
  const char* expected;
};

TEST(MergeCookiesTest, FollowsTheMergeRules) {
  const MergeCase cases[] = {
      {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},         // new first, replacing old names
      {"x=1; y=2", "x=deleted", "y=2"},                   // a deleted cookie disappears
      {"a=1; b=2", "", "a=1;b=2"},                        // nothing new: spaces dropped only
      {"a=1", "e=\"\"; b=2", "b=2; a=1"},                 // an empty quoted value removes it
      {"a=1; e=\"\"", "b=2", "b=2; a=1"},                 // also when it was in the old jar
      {"a=1; a=2", "c=3", "c=3; a=1"},                    // of old repeats the first stays
      {"", "c=3; c=3", "c=3"},                            // identical items collapse
      {"", "a=1;", "a=1"},                                // trailing separator dropped
      {"k=v", " p = q ", "p=q; k=v"},                     // spaces removed everywhere
      {"a=1; webwx_data_ticket=old", "webwx_data_ticket=new", "webwx_data_ticket=new; a=1"},
  };
  for (const MergeCase& c : cases) {
    EXPECT_EQ(WebWxClient::MergeCookies(c.jar, c.fresh), c.expected)
        << "jar '" << c.jar << "' new '" << c.fresh << "'";
  }
}

TEST(MergeCookiesTest, CookieNameIsTheTrimmedTextLeftOfTheFirstEquals) {
  EXPECT_EQ(WebWxClient::CookieName(" a =1=2"), "a");
  EXPECT_EQ(WebWxClient::CookieName("flag"), "flag");
  EXPECT_EQ(WebWxClient::CookieName(""), "");
}

}  // namespace
}  // namespace qunbot
