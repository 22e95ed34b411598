// A resident FOSSIL driver (revision 5 of the FidoNet standard) answering
// INT 14h functions 00h-0Ah and 1Bh for ports 0-3, all on one Line. Its
// identification text sits in the machine's memory, where function 1Bh's
// information record points. Like the drivers BBSes ran, its port rate is
// locked: function 00h's code is kept (and reported) but the line stays at the
// speed the BBS gave it, since doors fold speeds above 38400 onto the codes of
// 300 to 1200 bps.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cpu.h"
#include "platform/line.h"

namespace varn {

class Machine;

enum class FossilFunction : std::uint8_t {
  kSetBaud = 0x00,
  kTransmit = 0x01,
  kReceive = 0x02,
  kStatus = 0x03,
  kInitialise = 0x04,
  kDeinitialise = 0x05,
  kSetDtr = 0x06,
  kTimerInfo = 0x07,
  kFlushOutput = 0x08,
  kPurgeOutput = 0x09,
  kPurgeInput = 0x0A,
  kDriverInfo = 0x1B,
};

inline constexpr std::uint16_t kFossilSignature = 0x1954;
inline constexpr std::uint8_t kFossilHighestFunction = 0x1B;
inline constexpr std::uint8_t kFossilRevision = 5;
inline constexpr std::uint16_t kFossilInfoSize = 19;
// Status bits, AH: received data available, overrun, room in the output
// buffer, output buffer empty; AL: bit 3 always set, carrier detect.
inline constexpr std::uint8_t kFossilRda = 0x01;
inline constexpr std::uint8_t kFossilOverrun = 0x02;
inline constexpr std::uint8_t kFossilThre = 0x20;
inline constexpr std::uint8_t kFossilTsre = 0x40;
inline constexpr std::uint8_t kFossilTimeout = 0x80;
inline constexpr std::uint8_t kFossilAlwaysSet = 0x08;
inline constexpr std::uint8_t kFossilDcd = 0x80;

class FossilDriver {
 public:
  static constexpr int kPorts = 4;
  // Where the driver's resident data (its identification text) lives.
  static constexpr std::uint16_t kResidentSegment = 0xC800;
  static constexpr std::uint16_t kIdentOffset = 0x0010;
  // The buffer sizes the information record reports: the host line's batches.
  static constexpr std::uint16_t kBufferSize = 4096;

  FossilDriver(Machine& machine, std::string identification);

  void Attach(Line* line) { line_ = line; }
  // False for a function the driver does not have (registers untouched).
  bool Call(Registers& regs);

  bool initialised(int port) const { return port >= 0 && port < kPorts && initialised_[port]; }
  std::uint8_t rateCode() const { return rateCode_; }

 private:
  std::uint16_t Status();
  bool Carrier();

  Machine& machine_;
  Line* line_ = nullptr;
  bool initialised_[kPorts] = {};
  std::uint8_t rateCode_ = 0x03;
};

}  // namespace varn
