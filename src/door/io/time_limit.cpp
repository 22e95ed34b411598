#include "door/io/time_limit.h"

#include "platform/devices/clock.h"

namespace varn {

namespace {
constexpr std::int32_t kSecondsPerHour = 3600;
constexpr std::int32_t kSecondsPerMinute = 60;
constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::int64_t kMsPerHundredth = 10;
}  // namespace

void TimeLimit::TakeStartTime() {
  // As a count of the time of day would: a start at 10:00:30.75 has used a
  // minute at 10:01:30.00.
  const TimeOfDay now = clock_.Now();
  startMs_ = clock_.MonotonicMs() - now.hundredths * kMsPerHundredth;
}

TimeLimit::Reading TimeLimit::Read() const {
  lastReadingMs_ = clock_.MonotonicMs();
  const auto elapsed = static_cast<std::int32_t>(ElapsedMs(lastReadingMs_) / kMsPerSecond);
  ElapsedTime e;
  e.hours = elapsed >= kSecondsPerHour ? elapsed / kSecondsPerHour : 0;
  const std::int32_t rest = elapsed - (elapsed / kSecondsPerHour) * kSecondsPerHour;
  e.minutes = rest >= kSecondsPerMinute ? rest / kSecondsPerMinute : 0;
  e.seconds = rest - (rest / kSecondsPerMinute) * kSecondsPerMinute;
  return {e, static_cast<std::int16_t>(minutesAtStart_ - (e.hours * 60 + e.minutes) + adjustment_)};
}

TimeLimit::NextChange TimeLimit::NextAfter(std::int64_t now) const {
  // The status line shows whole seconds of the time used and the time limit
  // is tested in its whole minutes.
  const std::int64_t elapsed = ElapsedMs(now);
  return {now + kMsPerSecond - elapsed % kMsPerSecond, now + kMsPerMinute - elapsed % kMsPerMinute};
}

}  // namespace varn
