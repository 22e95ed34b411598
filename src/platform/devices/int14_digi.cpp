/*
 * Answers INT 14h calls by turning the function in AH into operations on the one attached Line and
 * putting the results back in the registers. The constructor writes the identification text to
 * memory, where the name query later points ES:BX. Until Attach has given a line, Call fails every
 * request. Ports differ only in their open flag, which no other function here checks.
 */
#include "platform/devices/int14_digi.h"

#include "platform/devices/int14_block.h"

namespace varn {

DigiDriver::DigiDriver(Memory& memory, std::string identification) : memory_(memory) {
  memory_.WriteText(kResidentSegment, kNameOffset, identification);
}

std::uint8_t DigiDriver::LineStatus() {
  std::uint8_t ah = 0;
  if (line_->ByteWaiting()) ah |= kDigiDataReady;
  if (line_->CanSend()) ah |= kDigiTransmitterReady;
  if (line_->PendingOutput() == 0) ah |= kDigiTransmitterEmpty;
  return ah;
}

std::uint8_t DigiDriver::ModemStatus() {
  const ModemSignals s = line_->Signals();
  return static_cast<std::uint8_t>((s.cts ? kDigiCts : 0) | (s.dsr ? kDigiDsr : 0) | (s.dcd ? kDigiDcd : 0));
}

void DigiDriver::Call(Registers& regs) {
  const int port = regs.dx;
  // LineStatus and ModemStatus use line_ unchecked, so this test has to precede the switch. DX is
  // unsigned: FFFFh becomes 65535 and fails the upper bound.
  const bool served = port >= 0 && port < kPorts && line_ != nullptr;
  const auto function = static_cast<DigiFunction>(regs.ah());
  if (!served) {
    regs.set_ah(kDigiFailure);
    return;
  }
  switch (function) {
    case DigiFunction::kOpen:
      open_[port] = true;
      line_->SetControl(true, true);
      regs.set_ah(0);
      break;
    case DigiFunction::kFlowControl:
    case DigiFunction::kPortControl:
    case DigiFunction::kSetParameters:
      // Flow control, port options and line parameters are the board's own
      // business here: the host line carries bytes as they are.
      regs.set_ah(0);
      break;
    case DigiFunction::kInformation:
      if (regs.al() == kDigiInfoName) {
        regs.es = kResidentSegment;
        regs.bx = kNameOffset;
        regs.set_ah(0);
      } else if (regs.al() == kDigiInfoVersion) {
        regs.bx = kDriverVersion;
        regs.ax = kPorts;  // AH 0: answered; AL the ports of the board
      } else if (regs.al() == kDigiInfoBoard) {
        regs.ax = kBoardPcXi;
      } else {
        regs.set_ah(kDigiFailure);
      }
      break;
    case DigiFunction::kSend:
      line_->Send(regs.al());
      // Read after the send, so the status counts this byte.
      regs.set_ah(LineStatus());
      break;
    case DigiFunction::kWriteString:
      // The count fills all of AX, so AH is no status here: 300 bytes taken give 012Ch.
      regs.ax = SendBlockFromMemory(*line_, memory_, regs.es, regs.bx, regs.cx);
      break;
    case DigiFunction::kReceive:
      if (const auto byte = line_->Receive()) {
        regs.set_al(*byte);
        regs.set_ah(0);
      } else {
        // AL keeps the caller's value; only AH tells that no byte came.
        regs.set_ah(kDigiTimeout);
      }
      break;
    case DigiFunction::kStatus:
      regs.set_ah(LineStatus());
      regs.set_al(ModemStatus());
      break;
    case DigiFunction::kDrainOutput:
      line_->Drain();
      regs.set_ah(0);
      break;
    default:
      regs.set_ah(kDigiFailure);
      break;
  }
}

}  // namespace varn
