// The machine's clock on the host: local date and time, real sleeps.
#pragma once

#include <time.h>

#include <limits>

#include "platform/devices/clock.h"
#include "platform/host/session/sys.h"

namespace varn::host {

// What a delay sleeps on until its deadline (monotonic nanoseconds): the
// host's input may be watched meanwhile, so that nothing is left to look for
// once the delay is over.
class DelaySleeper {
 public:
  virtual ~DelaySleeper() = default;
  virtual void SleepUntilNs(std::int64_t deadlineNs) = 0;
};

class WallClock : public Clock {
 public:
  // A delay that begins this soon after the previous one ended (the next pass
  // of a timed wait, such as the RIP answer's 667 passes of 2 ms) carries on
  // from that end rather than from now: the passes' own time, each sleep's
  // lateness and a pass held up by a busy machine then do not pile up over
  // hundreds of passes (a late pass's next delay is shorter, or none). A delay
  // that follows real work, later than this, starts from now.
  static constexpr std::int64_t kCarryOnNs = 10000000;

  explicit WallClock(Sys& sys = Sys::Real()) : sys_(sys) {}
  Date Today() override;
  TimeOfDay Now() override;
  // Sleeps to an absolute deadline of the monotonic clock.
  void Delay(int ms) override;
  std::int64_t MonotonicMs() override { return sys_.MonotonicMs(); }
  // Delays sleep on sleeper from now on (nullptr: on the clock alone).
  void SetSleeper(DelaySleeper* sleeper) { sleeper_ = sleeper; }

 private:
  struct LocalNow {
    tm fields{};
    long usec = 0;
  };
  // The local time now: localtime only when the minute may have changed.
  LocalNow ReadLocal();

  Sys& sys_;
  DelaySleeper* sleeper_ = nullptr;
  // The local calendar of the minute last read, and that minute's first second.
  static constexpr time_t kNoMinute = std::numeric_limits<time_t>::min();
  tm minute_{};
  time_t minuteStart_ = kNoMinute;
  std::int64_t lastDelayEndNs_ = -1;
};

}  // namespace varn::host
