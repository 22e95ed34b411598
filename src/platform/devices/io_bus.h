// The PC's I/O port space: IN and OUT reach the device mapped at the port's
// address range. A port nothing answers reads FFh, as on the ISA bus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varn {

// A device seen through a block of consecutive I/O ports.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t Read(std::uint16_t offset) = 0;
  virtual void Write(std::uint16_t offset, std::uint8_t value) = 0;
  // A run of bytes for one register, written the way a driver's loop of a
  // status test and an output writes them: each only while the device is ready
  // for the next. Gives how many it took. A device with no notion of ready
  // takes them all, one Write each.
  virtual std::size_t WriteRun(std::uint16_t offset, const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Write(offset, data[i]);
    return count;
  }
  // The mirror: up to count bytes read from one register the way a driver's
  // loop of a status test and an input reads them: while the status register
  // shows readyMask. Gives how many it read. A device with a quicker way
  // overrides it; what the loop would see stays the same.
  virtual std::size_t ReadRun(std::uint16_t offset, std::uint16_t statusOffset, std::uint8_t readyMask,
                              std::uint8_t* out, std::size_t count) {
    std::size_t n = 0;
    while (n < count && (Read(statusOffset) & readyMask)) out[n++] = Read(offset);
    return n;
  }
};

class IoBus {
 public:
  static constexpr std::uint8_t kFloatingBus = 0xFF;

  // Maps ports base .. base+count-1 to the device (offsets 0 .. count-1).
  // A later mapping of the same ports replaces the earlier one.
  void Map(std::uint16_t base, std::uint16_t count, IoDevice* device);
  void Unmap(IoDevice* device);

  std::uint8_t In(std::uint16_t port) {
    const Range* r = Find(port);
    return r ? r->device->Read(static_cast<std::uint16_t>(port - r->base)) : kFloatingBus;
  }
  void Out(std::uint16_t port, std::uint8_t value) {
    if (const Range* r = Find(port)) r->device->Write(static_cast<std::uint16_t>(port - r->base), value);
  }
  // IoDevice::WriteRun at the port; a port nothing answers takes the bytes.
  std::size_t OutRun(std::uint16_t port, const std::uint8_t* data, std::size_t count) {
    const Range* r = Find(port);
    return r ? r->device->WriteRun(static_cast<std::uint16_t>(port - r->base), data, count) : count;
  }
  // IoDevice::ReadRun at the port, the status register at statusPort; ports
  // not of one device are read a port at a time, as the loop reads them (a
  // floating bus shows every status bit: count FFh).
  std::size_t InRun(std::uint16_t port, std::uint16_t statusPort, std::uint8_t readyMask, std::uint8_t* out,
                    std::size_t count);

 private:
  struct Range {
    std::uint16_t base;
    std::uint16_t count;
    IoDevice* device;
  };
  const Range* Find(std::uint16_t port) const {
    return port < kIndexedPorts ? index_[port] : FindAbove(port);
  }
  const Range* FindAbove(std::uint16_t port) const;
  void Index();
  std::vector<Range> ranges_;  // newest first; a PC has a handful of devices
  // Ports below 400h (all a PC's own devices use: the ISA bus decodes ten
  // address bits) looked up directly: the range that answers, or null.
  // Rebuilt when the mapping changes.
  static constexpr std::uint16_t kIndexedPorts = 0x400;
  std::array<const Range*, kIndexedPorts> index_{};
};

}  // namespace varn
