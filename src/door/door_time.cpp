// The caller's time: minutes left from the start time, the minutes the drop
// file gave and the sysop's adjustment, with one crossing of midnight.
#include "door/door.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace varn {

namespace {
constexpr std::int32_t kSecondsPerHour = 3600;
constexpr std::int32_t kSecondsPerMinute = 60;
constexpr int kHoursPerDay = 24;
}  // namespace

void Door::TakeStartTime() {
  const TimeOfDay now = machine_.clock().Now();
  startHour_ = now.hour;
  startMinute_ = now.minute;
  startSecond_ = now.second;
}

ElapsedTime Door::Elapsed() {
  const TimeOfDay now = machine_.clock().Now();
  int hour = now.hour;
  if (hour < startHour_) hour += kHoursPerDay;
  const std::int32_t elapsed =
      (hour * kSecondsPerHour + now.minute * kSecondsPerMinute + now.second) -
      (startHour_ * kSecondsPerHour + startMinute_ * kSecondsPerMinute + startSecond_);
  ElapsedTime e;
  e.hours = elapsed >= kSecondsPerHour ? elapsed / kSecondsPerHour : 0;
  const std::int32_t rest = elapsed - (elapsed / kSecondsPerHour) * kSecondsPerHour;
  e.minutes = rest >= kSecondsPerMinute ? rest / kSecondsPerMinute : 0;
  e.seconds = rest - (rest / kSecondsPerMinute) * kSecondsPerMinute;
  return e;
}

std::int16_t Door::MinutesLeft() {
  const ElapsedTime e = Elapsed();
  return static_cast<std::int16_t>(minutesAtStart_ - (e.hours * 60 + e.minutes) + timeAdjustment_);
}

}  // namespace varn
