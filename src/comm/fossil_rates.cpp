#include "comm/fossil_rates.h"

#include <limits>

namespace varn {

namespace {

struct RateRow {
  std::int32_t from, to;  // bits per second, inclusive
  std::uint8_t normal;
  std::uint8_t bnu;
  bool bnuExtended;
};

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Read like the table of codes the drivers document.
// clang-format off
constexpr RateRow kRates[] = {
    // from     to       normal  BNU   BX = CX = 69DCh
    {300,    300,     0x43,  0x43,  false},
    {600,    600,     0x63,  0x63,  false},
    {1200,   1200,    0x83,  0x83,  false},
    {2400,   2400,    0xA3,  0xA3,  false},
    {4800,   4800,    0xC3,  0xC3,  false},
    {9600,   9600,    0xE3,  0xE3,  false},
    {9601,   19200,   0x03,  0x03,  false},
    {19201,  38400,   0x23,  0x23,  false},
    {38401,  57600,   0x43,  0x63,  true},
    {57601,  76800,   0x63,  0x83,  true},
    {76801,  kMax,    0x83,  0x83,  true},
};
// clang-format on
constexpr std::uint8_t kOtherSpeed = 0x03;

}  // namespace

FossilRate FossilRateFor(std::int32_t bitsPerSecond, bool bnuFossil) {
  for (const RateRow& row : kRates) {
    if (bitsPerSecond < row.from || bitsPerSecond > row.to) continue;
    if (bnuFossil) return FossilRate{row.bnu, row.bnuExtended};
    return FossilRate{row.normal, false};
  }
  return FossilRate{kOtherSpeed, false};
}

}  // namespace varn
