// What the FOSSIL and DigiBoard drivers share: both are resident drivers
// reached through INT 14h with the port index in DX, and both move a text in
// blocks the program stages in its own memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comm/port_driver.h"
#include "platform/devices/cpu.h"

namespace varn {

class Machine;

// Where the program keeps what it hands a resident driver by far pointer: the
// FOSSIL information record and the block a block write sends from.
struct ProgramBuffers {
  static constexpr std::uint16_t kSegment = 0x2000;
  static constexpr std::uint16_t kInfoRecordOffset = 0x0100;
  static constexpr std::uint16_t kBlockOffset = 0x0200;
  // The most one block call hands over: a picture still stops within one.
  static constexpr std::uint16_t kBlockSize = 1024;
};

// INT 14h with AH, AL and DX set as the driver functions take them.
Registers CallInt14(Machine& machine, std::uint8_t ah, std::uint8_t al, std::uint16_t dx);
// Copies up to one block of bytes to ProgramBuffers' block; gives the count.
std::uint16_t StageBlock(Machine& machine, std::string_view bytes);

// A driver behind INT 14h whose block call takes CX bytes from ES and an offset
// register and answers in AX how many it took.
class Int14PortDriver : public PortDriver {
 public:
  // A block at a time, each after WaitForRoom; what a block call did not take
  // goes to ShortBlock; a driver without the block call (AX above the count)
  // gets the rest a byte at a time.
  void SendText(std::string_view bytes) final;

 protected:
  // The block call's function and where it takes the block's offset.
  enum class OffsetRegister { kDi, kBx };
  Int14PortDriver(Machine& machine, std::uint8_t blockFunction, OffsetRegister offset)
      : machine_(machine), blockFunction_(blockFunction), offsetRegister_(offset) {}

  Registers CallPort(std::uint8_t function, std::uint8_t al = 0) {
    return CallInt14(machine_, function, al, portIndex_);
  }
  // Before each block: false when the carrier went while waiting (the rest is
  // dropped).
  virtual bool WaitForRoom() { return true; }
  // After a block call that took `taken` bytes, fewer than staged, with
  // `rest` still to go: how many of rest's first bytes the driver sent itself.
  virtual std::size_t ShortBlock(std::uint16_t taken, std::string_view rest) = 0;

  Machine& machine_;
  std::uint16_t portIndex_ = 0;  // the current port - 1, DX of every call

 private:
  std::uint8_t blockFunction_;
  OffsetRegister offsetRegister_;
};

}  // namespace varn
