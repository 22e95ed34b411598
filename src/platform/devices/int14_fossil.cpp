#include "platform/devices/int14_fossil.h"

#include <algorithm>
#include <cstring>

#include "platform/devices/int14_block.h"

namespace varn {

namespace {

// INT 1Ch, 18.2 ticks a second, 55 ms each: the PC's timer tick.
constexpr std::uint8_t kTimerTickInt = 0x1C;
constexpr std::uint8_t kTicksPerSecond = 18;
constexpr std::uint16_t kMsPerTick = 55;
constexpr int kWaitSliceMs = 10;

}  // namespace

FossilDriver::FossilDriver(Memory& memory, Idler idle, std::string identification)
    : memory_(memory), idle_(std::move(idle)) {
  memory_.WriteText(kResidentSegment, kIdentOffset, identification);
}

bool FossilDriver::Carrier() { return line_ && line_->Signals().dcd; }

std::uint16_t FossilDriver::Status() {
  std::uint8_t ah = 0, al = kFossilAlwaysSet;
  if (line_) {
    if (line_->ByteWaiting()) ah |= kFossilRda;
    if (line_->CanSend()) ah |= kFossilThre;
    if (line_->PendingOutput() == 0) ah |= kFossilTsre;
    if (line_->Signals().dcd) al |= kFossilDcd;
  }
  return static_cast<std::uint16_t>((ah << 8) | al);
}

bool FossilDriver::Call(Registers& regs) {
  const int port = regs.dx;
  // A port the driver does not serve leaves every register as it was, so
  // function 04h does not answer with the signature.
  if (port < 0 || port >= kPorts || !line_) return true;
  switch (static_cast<FossilFunction>(regs.ah())) {
    case FossilFunction::kSetBaud:
      rateCode_ = regs.al();
      regs.ax = Status();
      break;
    case FossilFunction::kTransmit:
      // Transmit with wait: waits for room while the caller is there.
      while (!line_->CanSend() && Carrier()) idle_(kWaitSliceMs);
      line_->Send(regs.al());
      regs.ax = Status();
      break;
    case FossilFunction::kReceive:
      // Receive with wait. A lost carrier ends the wait with the time-out bit,
      // where a DOS driver would hang the machine.
      for (;;) {
        if (const auto byte = line_->Receive()) {
          regs.ax = *byte;
          break;
        }
        if (!Carrier()) {
          regs.ax = static_cast<std::uint16_t>(kFossilTimeout << 8);
          break;
        }
        idle_(kWaitSliceMs);
      }
      break;
    case FossilFunction::kStatus:
      regs.ax = Status();
      break;
    case FossilFunction::kInitialise:
      initialised_[port] = true;
      line_->SetControl(true, true);  // initialising raises DTR
      regs.ax = kFossilSignature;
      regs.bx = static_cast<std::uint16_t>((kFossilRevision << 8) | kFossilHighestFunction);
      break;
    case FossilFunction::kDeinitialise:
      initialised_[port] = false;  // DTR is left as it is
      break;
    case FossilFunction::kSetDtr:
      line_->SetControl(regs.al() != 0, true);
      break;
    case FossilFunction::kTimerInfo:
      regs.set_al(kTimerTickInt);
      regs.set_ah(kTicksPerSecond);
      regs.dx = kMsPerTick;
      break;
    case FossilFunction::kFlushOutput:
      line_->Drain();
      break;
    case FossilFunction::kPurgeOutput:
      line_->PurgeOutput();
      break;
    case FossilFunction::kPurgeInput:
      line_->PurgeInput();
      break;
    case FossilFunction::kWriteBlock:
      // Takes what the buffer has room for now and never waits.
      regs.ax = SendBlockFromMemory(*line_, memory_, regs.es, regs.di, regs.cx);
      break;
    case FossilFunction::kDriverInfo: {
      // The information record: size, standard revision, driver revision,
      // far pointer to the identification, buffer sizes and free space, the
      // screen, the rate code.
      FossilInfoRecord info;
      info.size.Set(kFossilInfoSize);
      info.standardRevision = kFossilRevision;
      info.driverRevision = 1;
      info.identOffset.Set(kIdentOffset);
      info.identSegment.Set(kResidentSegment);
      info.inputSize.Set(kBufferSize);
      info.inputFree.Set(static_cast<std::uint16_t>(line_->ByteWaiting() ? kBufferSize - 1 : kBufferSize));
      info.outputSize.Set(kBufferSize);
      info.outputFree.Set(static_cast<std::uint16_t>(
          kBufferSize - std::min<std::size_t>(line_->PendingOutput(), kBufferSize)));
      info.screenWidth = 80;
      info.screenHeight = 25;
      info.rateCode = rateCode_;
      std::uint8_t record[kFossilInfoSize];
      std::memcpy(record, &info, sizeof record);
      const std::uint16_t count = std::min<std::uint16_t>(regs.cx, kFossilInfoSize);
      for (std::uint16_t i = 0; i < count; ++i)
        memory_.Write8(regs.es, static_cast<std::uint16_t>(regs.di + i), record[i]);
      regs.ax = count;
      break;
    }
    default:
      return false;
  }
  return true;
}

}  // namespace varn
