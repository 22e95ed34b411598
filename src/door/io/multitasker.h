// The multitasker the program runs under, found with each environment's
// published presence test at program start; it chooses how the key wait gives
// the processor back.
#pragma once

#include <cstdint>
#include <string_view>

namespace varn {

class Machine;

enum class MultitaskerKind : std::uint8_t {
  kNone = 0,
  kDesqview = 1,
  kWindows = 2,
  kOs2 = 3,
  kWindowsNt = 4,
  kDos5Network = 5,
  kDos5 = 6,
};

// The local console's line for each kind, shown once at start.
std::string_view MultitaskerMessage(MultitaskerKind kind);
// DOS version (OS/2), DESQview, Windows, then the true version (NT, DOS 5+).
MultitaskerKind DetectMultitasker(Machine& machine);
// INT 21h AX=2B01h with CX:DX = 'DESQ'.
bool DesqviewPresent(Machine& machine);

}  // namespace varn
