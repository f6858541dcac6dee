/*
 * Checks FormatDateTime on its styles and parts: 0 uses Chinese units, 1 dashes and colons, 2
 * slashes, and 3 bare digits. It also checks the twelve-hour clock, and that an impossible
 * calendar moment gives an empty string. DateTimeStamp is checked for its twenty-four-hour clock.
 */
#include "schedule/date_time_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qunbot {
namespace {

// Only the calendar fields are set; tm_year counts from 1900 and tm_mon from 0, so May 2016
// becomes 116 and 4.
std::tm Moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
  t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second;
  return t;
}

TEST(FormatDateTime, StylesAndParts) {
  // 15:07:09 shows as 03 in every style, so these cases also cover the twelve-hour clock.
  const std::tm afternoon = Moment(2016, 5, 3, 15, 7, 9);
  struct Case {
    int style, part;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, 0, "2016年05月03日 03时07分09秒"},
      {0, 1, "2016年05月03日"},
      {0, 2, "05月03日"},
      {0, 3, "03时07分09秒"},
      {0, 4, "03时07分"},
      {0, 5, "07分09秒"},
      {1, 0, "2016-05-03 03:07:09"},
      {1, 1, "2016-05-03"},
      {1, 2, "05-03"},
      {1, 4, "03:07"},
      {2, 0, "2016/05/03 03/07/09"},
      {2, 5, "07/09"},
      {3, 0, "20160503030709"},
      {3, 1, "20160503"},
      {3, 3, "030709"},
      {7, 1, "2016年05月03日"},               // an unknown style counts as 0
      {-1, 9, "2016年05月03日 03时07分09秒"},  // and so does an unknown part
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDateTime(afternoon, c.style, c.part), c.want) << c.style << "/" << c.part;
  }
}

TEST(FormatDateTime, TwelveHourClockAndInvalidMoments) {
  // Hour 0 shows as 12, noon stays 12, and 23 becomes 11.
  EXPECT_EQ(FormatDateTime(Moment(2016, 1, 1, 0, 0, 0), 1, 3), "12:00:00");
  EXPECT_EQ(FormatDateTime(Moment(2016, 1, 1, 12, 30, 0), 1, 3), "12:30:00");
  EXPECT_EQ(FormatDateTime(Moment(2016, 1, 1, 23, 59, 59), 1, 3), "11:59:59");
  EXPECT_EQ(FormatDateTime(Moment(2016, 2, 29, 1, 0, 0), 3, 1), "20160229");
  // February 29 of 2015, month 13 and hour 24 are all out of range.
  EXPECT_EQ(FormatDateTime(Moment(2015, 2, 29, 1, 0, 0), 0, 0), "");
  EXPECT_EQ(FormatDateTime(Moment(2016, 13, 1, 1, 0, 0), 0, 0), "");
  EXPECT_EQ(FormatDateTime(Moment(2016, 1, 1, 24, 0, 0), 0, 0), "");
  // Only the length is checked, since the local time zone decides the epoch's date.
  EXPECT_EQ(FormatDateTime(std::time_t{0}, 3, 1).size(), 8u);
}

TEST(DateTimeStamp, UsesTheTwentyFourHourClock) {
  // Exits twelve hours apart on one day must not share a file name.
  EXPECT_EQ(DateTimeStamp(Moment(2016, 5, 3, 15, 4, 5)), "2016年05月03日 15时04分05秒");
  EXPECT_EQ(DateTimeStamp(Moment(2016, 5, 3, 3, 4, 5)), "2016年05月03日 03时04分05秒");
  EXPECT_EQ(DateTimeStamp(Moment(2016, 5, 3, 0, 0, 0)), "2016年05月03日 00时00分00秒");
  // With no argument the current moment is used, so only the length can be compared.
  EXPECT_EQ(DateTimeStamp().size(), std::string("2016年05月03日 15时04分05秒").size());
}

}  // namespace
}  // namespace qunbot
