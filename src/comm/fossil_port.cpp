// ComPort's FOSSIL driver: the port interface as INT 14h calls of FSC-0015,
// with XFOSSIL's use of the driver as the BBS left it and BNU's rate codes.
#include <algorithm>

#include "comm/fossil_rates.h"
#include "comm/port_driver.h"
#include "platform/machine.h"

namespace varn {

Registers CallInt14(Machine& machine, std::uint8_t ah, std::uint8_t al, std::uint16_t dx) {
  Registers regs;
  regs.set_ah(ah);
  regs.set_al(al);
  regs.dx = dx;
  machine.Int(kSerialInt, regs);
  return regs;
}

std::uint16_t StageBlock(Machine& machine, std::string_view bytes) {
  const auto count =
      static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), ProgramBuffers::kBlockSize));
  Memory& memory = machine.memory();
  for (std::uint16_t i = 0; i < count; ++i)
    memory.Write8(ProgramBuffers::kSegment, static_cast<std::uint16_t>(ProgramBuffers::kBlockOffset + i),
                  static_cast<std::uint8_t>(bytes[i]));
  return count;
}

Registers FossilPortDriver::Call(FossilFunction function, std::uint8_t al) {
  return CallInt14(machine_, static_cast<std::uint8_t>(function), al, portIndex_);
}

std::string FossilPortDriver::Select() {
  Memory& memory = machine_.memory();
  constexpr std::uint16_t seg = ProgramBuffers::kSegment;
  constexpr std::uint16_t record = ProgramBuffers::kInfoRecordOffset;
  for (std::uint16_t i = 0; i < kFossilInfoSize; ++i)
    memory.Write8(seg, static_cast<std::uint16_t>(record + i), 0);
  Registers regs;
  regs.set_ah(static_cast<std::uint8_t>(FossilFunction::kDriverInfo));
  regs.cx = kFossilInfoSize;
  regs.es = seg;
  regs.di = record;
  regs.dx = portIndex_;
  machine_.Int(kSerialInt, regs);
  const std::uint16_t identOffset = memory.Read16(seg, record + kFossilInfoIdentPointer);
  const std::uint16_t identSegment = memory.Read16(seg, record + kFossilInfoIdentPointer + 2);
  std::string text = memory.ReadText(identSegment, identOffset, kMaxIdentification);
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  if (upper.find("BNU") != std::string::npos) bnu_ = true;
  return text;
}

bool FossilPortDriver::Open(std::uint8_t port) {
  portIndex_ = static_cast<std::uint16_t>(port - 1);
  if (extended_) {
    Call(FossilFunction::kPurgeOutput);
    Call(FossilFunction::kPurgeInput);
    return true;
  }
  Call(FossilFunction::kDeinitialise);
  Registers regs;
  regs.set_ah(static_cast<std::uint8_t>(FossilFunction::kInitialise));
  regs.bx = 0;
  regs.dx = portIndex_;
  machine_.Int(kSerialInt, regs);
  return regs.ax == kFossilSignature;
}

void FossilPortDriver::SetSpeed(std::int32_t bitsPerSecond) {
  if (extended_) return;
  const FossilRate rate = FossilRateFor(bitsPerSecond, bnu_);
  Registers regs;
  regs.set_ah(static_cast<std::uint8_t>(FossilFunction::kSetBaud));
  regs.set_al(rate.al);
  if (rate.bnuExtended) regs.bx = regs.cx = kBnuExtendedRateKey;
  regs.dx = portIndex_;
  machine_.Int(kSerialInt, regs);
}

void FossilPortDriver::SendByte(std::uint8_t byte) { Call(FossilFunction::kTransmit, byte); }

void FossilPortDriver::SendText(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::uint16_t staged = StageBlock(machine_, bytes);
    Registers regs;
    regs.set_ah(static_cast<std::uint8_t>(FossilFunction::kWriteBlock));
    regs.cx = staged;
    regs.es = ProgramBuffers::kSegment;
    regs.di = ProgramBuffers::kBlockOffset;
    regs.dx = portIndex_;
    machine_.Int(kSerialInt, regs);
    if (regs.ax > staged) {
      // A driver without the block call (AX is no count then): the byte loop.
      for (char c : bytes) SendByte(static_cast<std::uint8_t>(c));
      return;
    }
    if (regs.ax == 0) {
      // No room just now: the transmit call waits, as the driver does, for
      // room or a lost carrier.
      SendByte(static_cast<std::uint8_t>(bytes.front()));
      bytes.remove_prefix(1);
      continue;
    }
    bytes.remove_prefix(regs.ax);
  }
}

bool FossilPortDriver::ByteWaiting() { return (Call(FossilFunction::kStatus).ah() & kFossilRda) != 0; }

std::uint8_t FossilPortDriver::ReceiveByte() {
  if (!ByteWaiting()) return 0;
  return Call(FossilFunction::kReceive).al();
}

bool FossilPortDriver::CarrierDetected() { return (Call(FossilFunction::kStatus).al() & kFossilDcd) != 0; }

void FossilPortDriver::DrainOutput() { Call(FossilFunction::kFlushOutput); }

void FossilPortDriver::PurgeOutput() { Call(FossilFunction::kPurgeOutput); }

void FossilPortDriver::Close(std::uint8_t) { Call(FossilFunction::kDeinitialise); }

}  // namespace varn
