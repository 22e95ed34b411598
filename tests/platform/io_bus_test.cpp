// The I/O bus: which device answers a port, as mappings come and go, below
// 400h (looked up directly) and above it.
#include "platform/devices/io_bus.h"

#include <gtest/gtest.h>

namespace varn {
namespace {

// Answers every read with its own mark.
struct Marked : IoDevice {
  explicit Marked(std::uint8_t m) : mark(m) {}
  std::uint8_t Read(std::uint16_t) override { return mark; }
  void Write(std::uint16_t offset, std::uint8_t value) override {
    last = static_cast<std::uint16_t>(offset << 8 | value);
  }
  std::uint8_t mark;
  std::uint16_t last = 0;
};

TEST(IoBusTest, NewestMappingAnswersAndUnmappingUncoversTheOlder) {
  Marked a(0xA0), b(0xB0), c(0xC0);
  IoBus bus;
  bus.Map(0x3F8, 8, &a);
  bus.Map(0x3FC, 8, &b);   // over the top half of a's range, and past it
  bus.Map(0x8000, 4, &c);  // above the directly looked-up ports
  struct Case {
    std::uint16_t port;
    std::uint8_t value;
  };
  const Case mapped[] = {{0x3F7, IoBus::kFloatingBus},
                         {0x3F8, 0xA0},
                         {0x3FB, 0xA0},
                         {0x3FC, 0xB0},
                         {0x403, 0xB0},
                         {0x404, 0xFF},
                         {0x8000, 0xC0},
                         {0x8004, 0xFF}};
  for (const Case& c0 : mapped) EXPECT_EQ(bus.In(c0.port), c0.value) << std::hex << c0.port;
  bus.Out(0x3FD, 0x55);
  EXPECT_EQ(b.last, 0x0155) << "the offset within the device's own range";
  bus.Unmap(&b);
  const Case unmapped[] = {{0x3FC, 0xA0}, {0x3FF, 0xA0}, {0x400, 0xFF}, {0x8003, 0xC0}};
  for (const Case& c0 : unmapped) EXPECT_EQ(bus.In(c0.port), c0.value) << std::hex << c0.port;
}

}  // namespace
}  // namespace varn
