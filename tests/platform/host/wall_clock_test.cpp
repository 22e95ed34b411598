// The real clock read through the host seam: the calendar of the local time
// zone, hundredths from the microseconds.
#include "platform/host/wall_clock.h"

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

}  // namespace
}  // namespace varn::host
