#include "game/random_draw.h"

namespace varn {

std::int32_t RandomGenerator::RandomDraw(std::uint32_t n) {
  state_ = state_ * kMultiplier + 1;  // modulo 2^32 by the width
  const std::uint64_t product = static_cast<std::uint64_t>(state_) * n;
  return static_cast<std::int32_t>(product >> 32) + 1;
}

std::uint32_t SeedFor(const TimeOfDay& now) {
  const auto low = static_cast<std::uint32_t>(now.hour * 256 + now.minute);
  const auto high = static_cast<std::uint32_t>(now.second * 256 + now.hundredths);
  return low + high * 65536u;
}

void RandomGenerator::Reseed(const TimeOfDay& now) { state_ = SeedFor(now); }

}  // namespace varn
