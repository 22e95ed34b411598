// The PC's real-time clock: the date, the time of day to hundredths, and delays.
// A wall clock for real runs lives on the host side; the manual clock serves tests.
#pragma once

#include <cstdint>

namespace varn {

struct Date {
  int year = 1995, month = 1, day = 1;
  int dayOfWeek = 0;  // 0 = Sunday, as DOS reports it
  bool operator==(const Date&) const = default;
};

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  bool operator==(const TimeOfDay&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date Today() = 0;
  virtual TimeOfDay Now() = 0;
  // Waits ms milliseconds (the machine keeps the host line served meanwhile).
  virtual void Delay(int ms) = 0;
  // Milliseconds from an arbitrary origin, never going back and never stepped
  // when the date or time of day is set: for throttling, and for measuring
  // how long something took (the caller's time used).
  virtual std::int64_t MonotonicMs() = 0;
};

// Stands still until a test sets or advances it; Delay advances it. Set and
// StepWallClock move the date and time of day alone, as a sysop setting the
// clock or a time server's step does; Advance is time passing.
class ManualClock : public Clock {
 public:
  ManualClock() = default;
  ManualClock(Date date, TimeOfDay time) { Set(date, time); }

  Date Today() override { return date_; }
  TimeOfDay Now() override;
  void Delay(int ms) override { Advance(ms); }
  std::int64_t MonotonicMs() override { return monotonicMs_; }

  void Set(Date date, TimeOfDay time);
  void SetTime(TimeOfDay time);
  // Moves time forward, crossing midnight into the next date.
  void Advance(std::int64_t ms);
  // Moves the date and time of day by ms, forward or back, across midnight
  // either way; the monotonic clock stays where it is.
  void StepWallClock(std::int64_t ms);
  std::int64_t TotalDelayMs() const { return delayedMs_; }

 private:
  Date date_{};
  std::int64_t msOfDay_ = 0;
  std::int64_t monotonicMs_ = 0;
  std::int64_t delayedMs_ = 0;
};

// Days in a month of the Gregorian calendar.
int DaysInMonth(int year, int month);
// 0 = Sunday.
int DayOfWeek(int year, int month, int day);

}  // namespace varn
