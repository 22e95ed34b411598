// The machine's clock on the host: local date and time, real sleeps.
#pragma once

#include "platform/clock.h"
#include "platform/host/sys.h"

namespace varn::host {

class WallClock : public Clock {
 public:
  explicit WallClock(Sys& sys = Sys::Real()) : sys_(sys) {}
  Date Today() override;
  TimeOfDay Now() override;
  void Delay(int ms) override { sys_.SleepMs(ms); }
  std::int64_t MonotonicMs() override { return sys_.MonotonicMs(); }

 private:
  Sys& sys_;
};

}  // namespace varn::host
