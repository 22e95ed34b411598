// The caller's time limit on its own clock: the whole second of the start,
// the sysop's steps, and when the shown time next changes.
#include "door/io/time_limit.h"

#include <gtest/gtest.h>

#include "platform/devices/clock.h"

namespace varn {
namespace {

TEST(TimeLimit, MinutesLeftCountFromTheStartsWholeSecond) {
  struct Case {
    const char* name;
    int startHundredths;  // of the second the start falls in
    std::int64_t advanceMs;
    std::int16_t adjustment;
    std::int16_t minutesLeft;
    ElapsedTime elapsed;
  };
  const Case cases[] = {
      {"at the start", 0, 0, 0, 30, {0, 0, 0}},
      {"a second short of a minute", 0, 59'999, 0, 30, {0, 0, 59}},
      {"a minute", 0, 60'000, 0, 29, {0, 1, 0}},
      // 10:00:30.75 has used a minute at 10:01:30.00.
      {"a start late in its second", 75, 59'250, 0, 29, {0, 1, 0}},
      {"a start late, just short", 75, 59'240, 0, 30, {0, 0, 59}},
      {"an hour and a bit", 0, 3'723'000, 0, -32, {1, 2, 3}},
      {"F7 twice", 0, 0, 10, 40, {0, 0, 0}},
      {"F8 once after a minute", 0, 60'000, -5, 24, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    ManualClock clock(Date{2026, 12, 22}, TimeOfDay{10, 0, 30, static_cast<std::uint8_t>(c.startHundredths)});
    TimeLimit limit(clock);
    limit.TakeStartTime();
    limit.SetMinutesAtStart(30);
    limit.Adjust(c.adjustment);
    clock.Advance(c.advanceMs);
    EXPECT_EQ(limit.MinutesLeft(), c.minutesLeft) << c.name;
    const ElapsedTime e = limit.Elapsed();
    EXPECT_EQ(e.hours, c.elapsed.hours) << c.name;
    EXPECT_EQ(e.minutes, c.elapsed.minutes) << c.name;
    EXPECT_EQ(e.seconds, c.elapsed.seconds) << c.name;
  }
}

TEST(TimeLimit, AClockStepIsNoTimeUsedAndTheAdjustmentClears) {
  ManualClock clock(Date{2026, 12, 22}, TimeOfDay{23, 59, 0, 0});
  TimeLimit limit(clock);
  limit.TakeStartTime();
  limit.SetMinutesAtStart(30);
  clock.StepWallClock(-3'600'000);
  EXPECT_EQ(limit.MinutesLeft(), 30);
  clock.Advance(120'000);  // across midnight
  EXPECT_EQ(limit.MinutesLeft(), 28);
  limit.Adjust(TimeLimit::kSysopStepMinutes);
  EXPECT_EQ(limit.Adjustment(), 5);
  limit.ClearAdjustment();
  EXPECT_EQ(limit.MinutesLeft(), 28);
}

TEST(TimeLimit, NextChangeIsTheNextWholeSecondAndMinuteOfTheTimeUsed) {
  ManualClock clock(Date{2026, 12, 22}, TimeOfDay{10, 0, 0, 40});  // 400 ms into its second
  TimeLimit limit(clock);
  const std::int64_t start = clock.MonotonicMs();
  limit.TakeStartTime();
  clock.Advance(61'100);  // 61.5 s of time used
  const TimeLimit::NextChange next = limit.Next();
  EXPECT_EQ(next.secondMs - start, 61'600);
  EXPECT_EQ(next.minuteMs - start, 119'600);
  // From the last reading: the second and minute of the time it showed.
  limit.Read();
  clock.Advance(700);  // 62.2 s
  const TimeLimit::NextChange shown = limit.NextAfterLastReading();
  EXPECT_EQ(shown.secondMs - start, 61'600);
  EXPECT_EQ(shown.minuteMs - start, 119'600);
  EXPECT_EQ(limit.Next().secondMs - start, 62'600);
}

}  // namespace
}  // namespace varn
