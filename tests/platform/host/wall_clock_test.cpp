// The real clock read through the host seam: the calendar of the local time
// zone, hundredths from the microseconds.
#include "platform/host/session/wall_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace varn::host {
namespace {

class FixedTime : public Sys {
 public:
  int GetTimeOfDay(struct timeval* tv) override {
    *tv = now;
    return 0;
  }
  timeval now{};
};

// Runs with the time zone set to UTC, and puts the old one back.
class InUtc {
 public:
  InUtc() {
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  ~InUtc() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(WallClock, LocalCalendarAndHundredths) {
  InUtc utc;
  FixedTime sys;
  WallClock clock(sys);
  sys.now = timeval{1768478400, 999999};  // 2026-01-15 12:00:00.999999 UTC
  const Date day = clock.Today();
  EXPECT_EQ(day.year, 2026);
  EXPECT_EQ(day.month, 1);
  EXPECT_EQ(day.day, 15);
  EXPECT_EQ(day.dayOfWeek, 4) << "a Thursday";
  EXPECT_EQ(clock.Now().hundredths, 99) << "hundredths are cut, not rounded";
  EXPECT_EQ(clock.Now().second, 0);
  sys.now.tv_sec += 86400;
  sys.now.tv_usec = 50000;
  EXPECT_EQ(clock.Today().day, 16);
  EXPECT_EQ(clock.Today().dayOfWeek, 5);
  EXPECT_EQ(clock.Now().hundredths, 5);
}

// The calendar is worked out once a minute; whatever way the clock moves
// (within the minute, over its edge, over midnight, stepped back), each
// reading is the one the time zone gives for that second.
TEST(WallClock, EveryReadingMatchesTheCalendarWhicheverWayTheClockMoves) {
  InUtc utc;
  FixedTime sys;
  WallClock clock(sys);
  const time_t start = 1768521570;  // 2026-01-15 23:59:30 UTC
  const long steps[] = {0, 1, 28, 1, 1, 58, 1, -1, -30, -86400, 86400 * 365, 3600, 59, 61, -61, 0};
  time_t at = start;
  for (const long step : steps) {
    at += step;
    sys.now = timeval{at, 120000};
    tm expected{};
    gmtime_r(&at, &expected);
    const TimeOfDay now = clock.Now();
    const Date day = clock.Today();
    EXPECT_EQ(now.hour, expected.tm_hour) << at;
    EXPECT_EQ(now.minute, expected.tm_min) << at;
    EXPECT_EQ(now.second, expected.tm_sec) << at;
    EXPECT_EQ(now.hundredths, 12) << at;
    EXPECT_EQ(day.day, expected.tm_mday) << at;
    EXPECT_EQ(day.month, expected.tm_mon + 1) << at;
    EXPECT_EQ(day.year, expected.tm_year + 1900) << at;
    EXPECT_EQ(day.dayOfWeek, expected.tm_wday) << at;
  }
}

}  // namespace
}  // namespace varn::host
