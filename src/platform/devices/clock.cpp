#include "platform/devices/clock.h"

namespace varn {

namespace {
constexpr std::int64_t kMsPerDay = 24LL * 3600 * 1000;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[(month - 1) % 12];
}

int DayOfWeek(int year, int month, int day) {
  // Sakamoto's method.
  static constexpr int kOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kOffset[month - 1] + day) % 7;
}

TimeOfDay ManualClock::Now() {
  const std::int64_t ms = msOfDay_;
  return TimeOfDay{static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                   static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100)};
}

void ManualClock::Set(Date date, TimeOfDay time) {
  date_ = date;
  date_.dayOfWeek = DayOfWeek(date.year, date.month, date.day);
  SetTime(time);
}

void ManualClock::SetTime(TimeOfDay time) {
  msOfDay_ = ((time.hour * 60LL + time.minute) * 60 + time.second) * 1000 + time.hundredths * 10;
}

void ManualClock::Advance(std::int64_t ms) {
  if (ms <= 0) return;
  delayedMs_ += ms;
  monotonicMs_ += ms;
  StepWallClock(ms);
}

void ManualClock::StepWallClock(std::int64_t ms) {
  msOfDay_ += ms;
  while (msOfDay_ >= kMsPerDay) {
    msOfDay_ -= kMsPerDay;
    if (++date_.day > DaysInMonth(date_.year, date_.month)) {
      date_.day = 1;
      if (++date_.month > 12) {
        date_.month = 1;
        ++date_.year;
      }
    }
    date_.dayOfWeek = DayOfWeek(date_.year, date_.month, date_.day);
  }
  while (msOfDay_ < 0) {
    msOfDay_ += kMsPerDay;
    if (--date_.day < 1) {
      if (--date_.month < 1) {
        date_.month = 12;
        --date_.year;
      }
      date_.day = DaysInMonth(date_.year, date_.month);
    }
    date_.dayOfWeek = DayOfWeek(date_.year, date_.month, date_.day);
  }
}

}  // namespace varn
