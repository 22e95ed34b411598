// The line-speed codes of FOSSIL function 00h: 8 data bits, no parity, 1 stop
// bit in the low bits, the rate field in the top three. Speeds the field cannot
// express fold onto low codes; a BNU driver reads its own extended codes when
// BX = CX = 69DCh.
#pragma once

#include <cstdint>

#include "platform/devices/serial_abi.h"

namespace varn {

struct FossilRate {
  std::uint8_t al = 0x03;
  bool bnuExtended = false;  // BX = CX = kBnuExtendedRateKey go with it
  bool operator==(const FossilRate&) const = default;
};

FossilRate FossilRateFor(std::int32_t bitsPerSecond, bool bnuFossil);

}  // namespace varn
