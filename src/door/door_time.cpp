// The caller's time: minutes left from the time used since the start, the
// minutes the drop file gave and the sysop's adjustment. The time used is
// measured on the monotonic clock, so a clock set back or forward during the
// session (by a sysop, or a time server's step) neither ends it nor lengthens
// it, and midnight is nothing special: only time that really passed counts.
#include "door/door.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace varn {

namespace {
constexpr std::int32_t kSecondsPerHour = 3600;
constexpr std::int32_t kSecondsPerMinute = 60;
constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerHundredth = 10;
}  // namespace

void Door::TakeStartTime() {
  // The time used counts whole seconds from the local clock's whole second at
  // the start, as a count of the time of day would: a start at 10:00:30.75 has
  // used a minute at 10:01:30.00.
  Clock& clock = machine_.clock();
  const TimeOfDay now = clock.Now();
  startMs_ = clock.MonotonicMs() - now.hundredths * kMsPerHundredth;
}

std::int64_t Door::ElapsedMs(std::int64_t monotonicMs) const { return monotonicMs - startMs_; }

ElapsedTime Door::Elapsed() {
  const auto elapsed = static_cast<std::int32_t>(ElapsedMs(machine_.clock().MonotonicMs()) / kMsPerSecond);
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
