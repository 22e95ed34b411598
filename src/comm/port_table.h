// The serial ports' I/O base addresses and interrupt lines, COM1 to COM4.
#pragma once

#include <array>
#include <cstdint>

namespace varn {

struct PortTable {
  std::array<std::uint16_t, 4> base{};
  std::array<std::uint8_t, 4> irq{};
  bool operator==(const PortTable&) const = default;
};

// The PC's standard assignment.
inline constexpr PortTable kStandardPortTable{{0x3F8, 0x2F8, 0x3E8, 0x2E8}, {4, 3, 4, 3}};

}  // namespace varn
