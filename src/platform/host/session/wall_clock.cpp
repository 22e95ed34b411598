#include "platform/host/session/wall_clock.h"

#include <sys/time.h>
#include <time.h>

namespace varn::host {

WallClock::LocalNow WallClock::ReadLocal() {
  timeval tv{};
  sys_.GetTimeOfDay(&tv);  // honours faketime in end-to-end tests
  const time_t seconds = tv.tv_sec;
  // The calendar is worked out once a minute: within the minute it last gave,
  // only the seconds move (the zone's offset changes on a minute's edge).
  if (minuteStart_ == kNoMinute || seconds < minuteStart_ || seconds - minuteStart_ >= 60) {
    localtime_r(&seconds, &minute_);
    minuteStart_ = seconds - minute_.tm_sec;
  }
  LocalNow now;
  now.fields = minute_;
  now.fields.tm_sec = static_cast<int>(seconds - minuteStart_);
  now.usec = tv.tv_usec;
  return now;
}

Date WallClock::Today() {
  const LocalNow now = ReadLocal();
  return Date{now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday, now.fields.tm_wday};
}

TimeOfDay WallClock::Now() {
  const LocalNow now = ReadLocal();
  return TimeOfDay{now.fields.tm_hour, now.fields.tm_min, now.fields.tm_sec,
                   static_cast<int>(now.usec / 10000)};
}

void WallClock::Delay(int ms) {
  if (ms <= 0) return;
  const std::int64_t now = sys_.MonotonicNs();
  const bool carriesOn = lastDelayEndNs_ >= 0 && now >= lastDelayEndNs_ && now - lastDelayEndNs_ < kCarryOnNs;
  lastDelayEndNs_ = (carriesOn ? lastDelayEndNs_ : now) + static_cast<std::int64_t>(ms) * 1000000;
  if (sleeper_) {
    sleeper_->SleepUntilNs(lastDelayEndNs_);
  } else {
    sys_.SleepUntilNs(lastDelayEndNs_);
  }
}

}  // namespace varn::host
