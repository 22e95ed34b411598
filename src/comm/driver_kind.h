// Which driver serves the caller's port: the built-in UART driver or a resident
// driver reached through INT 14h.
#pragma once

#include <cstdint>

namespace varn {

// Ordered by precedence: of several driver keywords in one control file the
// highest wins, whatever their order (FOSSIL over DIGI, XFOSSIL over FOSSIL).
enum class DriverKind : std::uint8_t {
  kUart,
  kDigi,
  kFossil,
  kFossilAsLeft,  // XFOSSIL: the FOSSIL driver as the BBS left it (not initialised, set or released)
};

}  // namespace varn
