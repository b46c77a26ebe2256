// When a session began, by its banner, and how long it lasted.
#include "index/banner.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavrix {
namespace {

TEST(Banner, TheTimeOfTheLoginBanner) {
  struct TCase {
    std::vector<std::string_view> Lines;
    std::optional<TBannerTime> Time;
  };
  const std::vector<TCase> cases = {
      {{"Welcome", "You are caller 12 AT 22:05 18-JUN-25"}, TBannerTime{2025, 6, 18, 22, 5}},
      {{"Logged on at 9:30 1-jan-1999"}, std::nullopt},  // "at" is no banner's
      {{"AT 9:30 1-Jan-1999 and AT 10:00 2-JAN-99"}, TBannerTime{1999, 1, 1, 9, 30}},
      {{"AT 23:59 31-DEC-69"}, TBannerTime{2069, 12, 31, 23, 59}},
      {{"AT 00:00 01-JAN-70"}, TBannerTime{1970, 1, 1, 0, 0}},
      {{"CHAT 22:05 18-JUN-25"}, std::nullopt},
      {{"AT 24:05 18-JUN-25", "AT 22:60 18-JUN-25", "AT 22:05 18-JUX-25", "AT 22:05 18-JUN-2"},
       std::nullopt},
      {{"AT 22:05 18-JUN-255"}, std::nullopt},
      // Only before the first game screen.
      {{"[HP=40]:", "gossips: we met AT 22:05 18-JUN-25"}, std::nullopt},
      {{"Obvious exits: north", "AT 22:05 18-JUN-25"}, std::nullopt},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FindBannerTime(c.Lines), c.Time) << c.Lines.front();
  }
  EXPECT_EQ(TimeText({2025, 6, 8, 2, 5}), "2025-06-08 02:05");
}

TEST(Banner, TheSessionsLength) {
  setenv("TZ", "UTC", 1);
  tzset();
  const TBannerTime start{2025, 6, 18, 22, 5};
  const std::time_t begun = 1750284300;  // 2025-06-18 22:05 UTC
  EXPECT_EQ(LocalTime(begun), start);
  EXPECT_EQ(SessionMinutes(start, begun + 95 * 60 + 59), 95);
  EXPECT_EQ(SessionMinutes(start, begun + 24 * 3600), 24 * 60);
  EXPECT_FALSE(SessionMinutes(start, begun + 30));              // not a minute
  EXPECT_FALSE(SessionMinutes(start, begun - 3600));            // before it began
  EXPECT_FALSE(SessionMinutes(start, begun + 24 * 3600 + 60));  // a copy made a day later
}

}  // namespace
}  // namespace tavrix
