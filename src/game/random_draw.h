// The games' random draws: a 32-bit linear congruential generator that starts
// at 0 and is reseeded from the time of day where a game asks for it.
#pragma once

#include <cstdint>

#include "platform/devices/clock.h"

namespace varn {

class RandomGenerator {
 public:
  static constexpr std::uint32_t kMultiplier = 134775813;

  // 1..n inclusive (n >= 1); advances the state first.
  std::int32_t RandomDraw(std::uint32_t n);
  // Seeds from hours, minutes, seconds and hundredths.
  void Reseed(const TimeOfDay& now);

  std::uint32_t State() const { return state_; }
  void SetState(std::uint32_t state) { state_ = state; }

 private:
  std::uint32_t state_ = 0;
};

// The state Reseed gives for a time of day.
std::uint32_t SeedFor(const TimeOfDay& now);

}  // namespace varn
