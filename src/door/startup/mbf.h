// Microsoft Binary Format single precision, the Basic-era float PCBoard 12
// keeps its times in: three mantissa bytes (least significant first, the top
// bit of the third the sign) and an exponent byte (0 means zero).
#pragma once

#include <array>
#include <cstdint>

namespace varn {

using MbfSingle = std::array<std::uint8_t, 4>;

// Exact: every MBF single is a double.
double MbfToDouble(const MbfSingle& bytes);

}  // namespace varn
