// A resident DigiBoard driver on INT 14h for ports 0-3 of one board, all on one
// Line: the BIOS-style send, receive and status calls with the board's own
// functions (open, flow control, driver and board information, a string
// write, drain).
#pragma once

#include <cstdint>
#include <string>

#include "platform/devices/cpu.h"
#include "platform/devices/line.h"
#include "platform/devices/serial_abi.h"

namespace varn {

class DigiDriver {
 public:
  static constexpr int kPorts = kComPorts;
  static constexpr std::uint16_t kResidentSegment = 0xC900;
  static constexpr std::uint16_t kNameOffset = 0x0010;
  static constexpr std::uint16_t kDriverVersion = 300;  // 3.00
  static constexpr std::uint8_t kBoardPcXi = 4;

  DigiDriver(Memory& memory, std::string identification);

  void Attach(Line* line) { line_ = line; }
  void Call(Registers& regs);
  bool open(int port) const { return port >= 0 && port < kPorts && open_[port]; }

 private:
  std::uint8_t LineStatus();
  std::uint8_t ModemStatus();

  Memory& memory_;
  Line* line_ = nullptr;
  bool open_[kPorts] = {};
};

}  // namespace varn
