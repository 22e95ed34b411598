/*
 * Feeds caller memory to the line byte by byte, asking for room before each, so a full line gives
 * a short count.
 */
#include "platform/devices/int14_block.h"

namespace varn {

std::uint16_t SendBlockFromMemory(Line& line, const Memory& memory, std::uint16_t segment,
                                  std::uint16_t offset, std::uint16_t count) {
  std::uint16_t taken = 0;
  while (taken < count && line.CanSend()) {
    line.Send(memory.Read8(segment, static_cast<std::uint16_t>(offset + taken)));
    ++taken;
  }
  return taken;
}

}  // namespace varn
