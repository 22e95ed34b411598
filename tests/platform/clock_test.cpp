#include "platform/devices/clock.h"

#include <gtest/gtest.h>

namespace varn {
namespace {

TEST(ManualClock, AdvanceCrossesMidnightIntoTheNextDate) {
  struct Case {
    const char* name;
    Date start;
    TimeOfDay time;
    std::int64_t advanceMs;
    Date date;  // dayOfWeek checked too
    TimeOfDay now;
  };
  const Case cases[] = {
      {"same day", {2026, 12, 22}, {23, 59, 59, 0}, 990, {2026, 12, 22, 2}, {23, 59, 59, 99}},
      {"to midnight", {2026, 12, 22}, {23, 59, 59, 99}, 10, {2026, 12, 23, 3}, {0, 0, 0, 0}},
      {"end of month", {2026, 4, 30}, {23, 0, 0, 0}, 2 * 3600000, {2026, 5, 1, 5}, {1, 0, 0, 0}},
      {"end of year", {2026, 12, 31}, {12, 0, 0, 0}, 12 * 3600000 + 5, {2027, 1, 1, 5}, {0, 0, 0, 0}},
      {"leap day", {2024, 2, 28}, {23, 30, 0, 0}, 3600000, {2024, 2, 29, 4}, {0, 30, 0, 0}},
      {"no leap day in 2100", {2100, 2, 28}, {23, 30, 0, 0}, 3600000, {2100, 3, 1, 1}, {0, 30, 0, 0}},
      {"three days at once", {2026, 12, 22}, {6, 0, 0, 0}, 3LL * 86400000, {2026, 12, 25, 5}, {6, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ManualClock clock(c.start, c.time);
    clock.Advance(c.advanceMs);
    EXPECT_EQ(clock.Today(), c.date) << c.name;
    EXPECT_EQ(clock.Now(), c.now) << c.name;
    EXPECT_EQ(clock.MonotonicMs(), c.advanceMs) << c.name;
  }
}

TEST(ManualClock, DelayAdvancesAndIsCounted) {
  ManualClock clock({1995, 1, 1}, {0, 0, 0, 0});
  EXPECT_EQ(clock.Today().dayOfWeek, 0) << "1 January 1995 was a Sunday";
  clock.Delay(250);
  clock.Delay(2000);
  EXPECT_EQ(clock.Now(), (TimeOfDay{0, 0, 2, 25}));
  EXPECT_EQ(clock.TotalDelayMs(), 2250);
  clock.Advance(-5);
  EXPECT_EQ(clock.MonotonicMs(), 2250) << "time never goes back";
}

TEST(ManualClock, AWallClockStepMovesTheDateAndTimeButNotTheMonotonicClock) {
  struct Case {
    const char* name;
    Date start;
    TimeOfDay time;
    std::int64_t stepMs;
    Date date;  // dayOfWeek checked too
    TimeOfDay now;
  };
  const Case cases[] = {
      {"an hour forward", {2026, 12, 22}, {12, 0, 0, 0}, 3600000, {2026, 12, 22, 2}, {13, 0, 0, 0}},
      {"an hour back", {2026, 12, 22}, {12, 0, 0, 0}, -3600000, {2026, 12, 22, 2}, {11, 0, 0, 0}},
      {"back across midnight", {2026, 12, 22}, {0, 30, 0, 0}, -3600000, {2026, 12, 21, 1}, {23, 30, 0, 0}},
      {"back into last month", {2026, 3, 1}, {0, 0, 0, 50}, -1000, {2026, 2, 28, 6}, {23, 59, 59, 50}},
      {"a day back into last year", {2027, 1, 1}, {0, 10, 0, 0}, -86400000, {2026, 12, 31, 4}, {0, 10, 0, 0}},
      {"forward across midnight", {2026, 12, 31}, {23, 30, 0, 0}, 3600000, {2027, 1, 1, 5}, {0, 30, 0, 0}},
  };
  for (const auto& c : cases) {
    ManualClock clock(c.start, c.time);
    clock.Advance(1234);
    clock.StepWallClock(c.stepMs - 1234);
    EXPECT_EQ(clock.Today(), c.date) << c.name;
    EXPECT_EQ(clock.Now(), c.now) << c.name;
    EXPECT_EQ(clock.MonotonicMs(), 1234) << c.name << ": only the time passed counts";
    EXPECT_EQ(clock.TotalDelayMs(), 1234) << c.name;
  }
}

}  // namespace
}  // namespace varn
