#include "platform/host/wall_clock.h"

#include <sys/time.h>
#include <time.h>

namespace varn::host {

namespace {
struct LocalNow {
  tm fields{};
  long usec = 0;
};
LocalNow ReadLocal(Sys& sys) {
  timeval tv{};
  sys.GetTimeOfDay(&tv);  // honours faketime in end-to-end tests
  LocalNow now;
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &now.fields);
  now.usec = tv.tv_usec;
  return now;
}
}  // namespace

Date WallClock::Today() {
  const LocalNow now = ReadLocal(sys_);
  return Date{now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday, now.fields.tm_wday};
}

TimeOfDay WallClock::Now() {
  const LocalNow now = ReadLocal(sys_);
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
