// The caller's time: minutes left from the time used since the start, the
// minutes the drop file gave and the sysop's adjustment. The time used is
// measured on the monotonic clock, so a clock set back or forward during the
// session (by a sysop, or a time server's step) neither ends it nor lengthens
// it, and midnight is nothing special: only time that really passed counts.
#pragma once

#include <cstdint>

#include "platform/devices/clock.h"

namespace varn {

// Elapsed time since the door started, split as the status line shows it.
struct ElapsedTime {
  std::int32_t hours = 0, minutes = 0, seconds = 0;
};

class TimeLimit {
 public:
  // F7 and F8 give and take this many minutes.
  static constexpr std::int16_t kSysopStepMinutes = 5;

  explicit TimeLimit(Clock& clock) : clock_(clock) {}

  // The start time from the clock: the time used counts whole seconds from
  // the clock's whole second at this call.
  void TakeStartTime();
  void SetMinutesAtStart(std::int16_t minutes) { minutesAtStart_ = minutes; }
  void ClearAdjustment() { adjustment_ = 0; }
  void Adjust(std::int16_t minutes) { adjustment_ = static_cast<std::int16_t>(adjustment_ + minutes); }
  std::int16_t Adjustment() const { return adjustment_; }

  ElapsedTime Elapsed() const { return Read().elapsed; }
  std::int16_t MinutesLeft() const { return Read().minutesLeft; }
  // Both from one clock reading, so they always agree.
  struct Reading {
    ElapsedTime elapsed;
    std::int16_t minutesLeft;
  };
  Reading Read() const;

  // When the shown time next changes: the monotonic milliseconds of the next
  // whole second and of the next whole minute of the time used.
  struct NextChange {
    std::int64_t secondMs, minuteMs;
  };
  NextChange Next() const { return NextAfter(clock_.MonotonicMs()); }
  // The same from the clock reading of the last Read() (the status line's
  // refresh), without reading the clock again; Next() before any Read().
  NextChange NextAfterLastReading() const { return lastReadingMs_ < 0 ? Next() : NextAfter(lastReadingMs_); }

 private:
  NextChange NextAfter(std::int64_t monotonicMs) const;
  std::int64_t ElapsedMs(std::int64_t monotonicMs) const { return monotonicMs - startMs_; }

  Clock& clock_;
  std::int16_t minutesAtStart_ = 0;
  std::int16_t adjustment_ = 0;
  // The monotonic clock's milliseconds at the start's whole second.
  std::int64_t startMs_ = 0;
  mutable std::int64_t lastReadingMs_ = -1;
};

}  // namespace varn
