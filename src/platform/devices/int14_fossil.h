// A resident FOSSIL driver (revision 5 of the FidoNet standard) answering
// INT 14h functions 00h-0Ah, 19h and 1Bh for ports 0-3, all on one Line. Its
// identification text sits in the machine's memory, where function 1Bh's
// information record points. Like the drivers BBSes ran, its port rate is
// locked: function 00h's code is kept (and reported) but the line stays at the
// speed the BBS gave it, since doors fold speeds above 38400 onto the codes of
// 300 to 1200 bps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/devices/cpu.h"
#include "platform/devices/line.h"
#include "platform/devices/serial_abi.h"

namespace varn {

// The driver gives the processor away while it waits for room or a byte.
using Idler = std::function<void(int maxMs)>;

class FossilDriver {
 public:
  static constexpr int kPorts = kComPorts;
  // Where the driver's resident data (its identification text) lives.
  static constexpr std::uint16_t kResidentSegment = 0xC800;
  static constexpr std::uint16_t kIdentOffset = 0x0010;
  // The buffer sizes the information record reports: the host line's batches.
  static constexpr std::uint16_t kBufferSize = 4096;

  FossilDriver(Memory& memory, Idler idle, std::string identification);

  void Attach(Line* line) { line_ = line; }
  // False for a function the driver does not have (registers untouched).
  bool Call(Registers& regs);

  bool initialised(int port) const { return port >= 0 && port < kPorts && initialised_[port]; }
  std::uint8_t rateCode() const { return rateCode_; }

 private:
  std::uint16_t Status();
  bool Carrier();

  Memory& memory_;
  Idler idle_;
  Line* line_ = nullptr;
  bool initialised_[kPorts] = {};
  std::uint8_t rateCode_ = 0x03;
};

}  // namespace varn
