/*
 * Queues key bytes in order; Take gives 0 on an empty queue, the same value that opens an extended
 * key.
 */
#include "platform/devices/keyboard.h"

namespace varn {

void Keyboard::Push(std::string_view keys) {
  for (char c : keys) Push(static_cast<std::uint8_t>(c));
}

void Keyboard::PushExtended(std::uint8_t scanCode) {
  Push(0);
  Push(scanCode);
}

std::uint8_t Keyboard::Take() {
  if (keys_.empty()) return 0;
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace varn
