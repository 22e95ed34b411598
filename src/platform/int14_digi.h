// A resident DigiBoard driver on INT 14h for ports 0-3 of one board, all on one
// Line: the BIOS-style send, receive and status calls with the board's own
// functions (open, flow control, driver and board information, drain).
#pragma once

#include <cstdint>
#include <string>

#include "platform/cpu.h"
#include "platform/line.h"

namespace varn {

class Machine;

enum class DigiFunction : std::uint8_t {
  kSend = 0x01,
  kReceive = 0x02,
  kStatus = 0x03,
  kPortControl = 0x05,
  kInformation = 0x06,  // AL = FFh name, 01h version, 02h board type
  kSetParameters = 0x09,
  kOpen = 0x0C,
  kDrainOutput = 0x11,
  kFlowControl = 0xF4,
};

inline constexpr std::uint8_t kDigiInfoName = 0xFF;
inline constexpr std::uint8_t kDigiInfoVersion = 0x01;
inline constexpr std::uint8_t kDigiInfoBoard = 0x02;
inline constexpr std::uint8_t kDigiFailure = 0xFF;
// Line status (AH) and modem status (AL) bits, as the BIOS reports them.
inline constexpr std::uint8_t kDigiDataReady = 0x01;
inline constexpr std::uint8_t kDigiTransmitterReady = 0x20;
inline constexpr std::uint8_t kDigiTransmitterEmpty = 0x40;
inline constexpr std::uint8_t kDigiTimeout = 0x80;
inline constexpr std::uint8_t kDigiCts = 0x10;
inline constexpr std::uint8_t kDigiDsr = 0x20;
inline constexpr std::uint8_t kDigiDcd = 0x80;

class DigiDriver {
 public:
  static constexpr int kPorts = 4;
  static constexpr std::uint16_t kResidentSegment = 0xC900;
  static constexpr std::uint16_t kNameOffset = 0x0010;
  static constexpr std::uint16_t kDriverVersion = 300;  // 3.00
  static constexpr std::uint8_t kBoardPcXi = 4;

  DigiDriver(Machine& machine, std::string identification);

  void Attach(Line* line) { line_ = line; }
  void Call(Registers& regs);
  bool open(int port) const { return port >= 0 && port < kPorts && open_[port]; }

 private:
  std::uint8_t LineStatus();
  std::uint8_t ModemStatus();

  Machine& machine_;
  Line* line_ = nullptr;
  bool open_[kPorts] = {};
};

}  // namespace varn
