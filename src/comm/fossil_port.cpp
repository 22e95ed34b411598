// ComPort's FOSSIL driver: the port interface as INT 14h calls of FSC-0015,
// with XFOSSIL's use of the driver as the BBS left it and BNU's rate codes.
#include "comm/fossil_port.h"

#include <algorithm>

#include "comm/fossil_rates.h"
#include "platform/machine/machine.h"

namespace varn {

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
  if (asLeft_) {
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
  if (asLeft_) return;
  const FossilRate rate = FossilRateFor(bitsPerSecond, bnu_);
  Registers regs;
  regs.set_ah(static_cast<std::uint8_t>(FossilFunction::kSetBaud));
  regs.set_al(rate.al);
  if (rate.bnuExtended) regs.bx = regs.cx = kBnuExtendedRateKey;
  regs.dx = portIndex_;
  machine_.Int(kSerialInt, regs);
}

void FossilPortDriver::SendByte(std::uint8_t byte) { Call(FossilFunction::kTransmit, byte); }

std::size_t FossilPortDriver::ShortBlock(std::uint16_t taken, std::string_view rest) {
  if (taken != 0) return 0;
  SendByte(static_cast<std::uint8_t>(rest.front()));
  return 1;
}

bool FossilPortDriver::ByteWaiting() { return (Call(FossilFunction::kStatus).ah() & kFossilRda) != 0; }

std::uint8_t FossilPortDriver::ReceiveByte() {
  if (!ByteWaiting()) return 0;
  return Call(FossilFunction::kReceive).al();
}

bool FossilPortDriver::CarrierDetected() { return (Call(FossilFunction::kStatus).al() & kFossilDcd) != 0; }

void FossilPortDriver::DrainOutput() { Call(FossilFunction::kFlushOutput); }

void FossilPortDriver::PurgeOutput() { Call(FossilFunction::kPurgeOutput); }

void FossilPortDriver::Close(std::uint8_t) {
  if (!asLeft_) Call(FossilFunction::kDeinitialise);
}

PortFailure FossilPortDriver::OpenFailure() const {
  return {{"Fossil was not initialized properly! You should change to INTERNAL", "communications routines."},
          true};
}

}  // namespace varn
