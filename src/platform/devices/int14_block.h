// The block write both resident INT 14h drivers have (the FOSSIL's function
// 19h, the DigiBoard's string write): bytes from the caller's memory onto the
// line, as many as it has room for now.
#pragma once

#include <cstdint>

#include "platform/devices/cpu.h"
#include "platform/devices/line.h"

namespace varn {

// Sends up to `count` bytes from segment:offset on; never waits. Gives how
// many were taken (AX of the call).
std::uint16_t SendBlockFromMemory(Line& line, const Memory& memory, std::uint16_t segment,
                                  std::uint16_t offset, std::uint16_t count);

}  // namespace varn
