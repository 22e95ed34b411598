/*
 * Takes the oldest fed byte from memory, or gives nullopt without waiting.
 */
#include "platform/devices/line.h"

namespace varn {

std::optional<std::uint8_t> BufferLine::Receive() {
  if (input_.empty()) return std::nullopt;
  const auto byte = static_cast<std::uint8_t>(input_.front());
  input_.pop_front();
  return byte;
}

}  // namespace varn
