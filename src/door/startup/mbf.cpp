// MBF single to IEEE double: value = (1 + mantissa / 2^23) * 2^(exponent - 129).
#include "door/startup/mbf.h"

#include <cmath>

namespace varn {

namespace {
// Unpacks the mantissa, sign and exponent of a four-byte MBF number and rebuilds its value with
// ldexp.
constexpr int kMbfExponentBias = 129;
constexpr int kMantissaBits = 23;
constexpr std::uint8_t kSignBit = 0x80;
}  // namespace

double MbfToDouble(const MbfSingle& bytes) {
  if (bytes[3] == 0) return 0.0;
  // The sign bit is masked out of the mantissa. Bytes 00 00 A0 82 give 0x200000, so 1.25 * 2^(130
  // - 129) = 2.5, returned as -2.5.
  const std::uint32_t mantissa = bytes[0] | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                 (static_cast<std::uint32_t>(bytes[2] & ~kSignBit & 0xFF) << 16);
  const double value = std::ldexp(1.0 + std::ldexp(static_cast<double>(mantissa), -kMantissaBits),
                                  bytes[3] - kMbfExponentBias);
  return (bytes[2] & kSignBit) != 0 ? -value : value;
}

}  // namespace varn
