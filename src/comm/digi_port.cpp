// ComPort's DigiBoard driver: the port interface as the board driver's INT 14h
// calls, with its transmitter-ready flag between sends.
#include "comm/port_driver.h"
#include "platform/machine.h"
#include "platform/numbers.h"

namespace varn {

Registers DigiPortDriver::Call(DigiFunction function, std::uint8_t al) {
  return CallInt14(machine_, static_cast<std::uint8_t>(function), al, portIndex_);
}

std::string DigiPortDriver::Select() {
  std::string version;
  std::string number = " ";
  Registers regs = Call(DigiFunction::kInformation, kDigiInfoName);
  const std::string name = machine_.memory().ReadText(regs.es, regs.bx, kMaxName);

  regs = Call(DigiFunction::kInformation, kDigiInfoVersion);
  if (regs.ah() != kDigiFailure) {
    version = " Version[" + DecimalText(regs.bx) + "] : ";
    number = DecimalText(regs.ax);
  }

  Registers board;
  board.set_ah(static_cast<std::uint8_t>(DigiFunction::kInformation));
  board.set_al(kDigiInfoBoard);
  board.bx = 0;
  board.dx = portIndex_;
  machine_.Int(kSerialInt, board);
  std::string boardText;
  if (board.ah() != kDigiFailure) {
    const std::uint8_t type = board.al();
    boardText = (type >= 1 && type <= kDigiBoards.size()) ? std::string(kDigiBoards[type - 1u])
                                                          : DecimalText(type);
  }
  std::string text = name + version + boardText + number;
  if (text.size() > kMaxDriverText) text.resize(kMaxDriverText);
  return text;
}

bool DigiPortDriver::Open(std::uint8_t port) {
  portIndex_ = static_cast<std::uint16_t>(port - 1);
  const bool ready = Call(DigiFunction::kOpen).ah() != kDigiFailure;
  Call(DigiFunction::kFlowControl, 0);
  Call(DigiFunction::kPortControl, 0);
  transmitterReady_ = false;
  return ready;
}

void DigiPortDriver::SetSpeed(std::int32_t) { Call(DigiFunction::kSetParameters); }

bool DigiPortDriver::WaitForTransmitter() {
  int passes = 0;
  while (!transmitterReady_) {
    if (!CarrierDetected()) return false;
    if (++passes > kSpinsBeforeIdle) machine_.Idle(1);
  }
  return true;
}

void DigiPortDriver::SendByte(std::uint8_t byte) {
  if (!WaitForTransmitter()) return;
  transmitterReady_ = (Call(DigiFunction::kSend, byte).ah() & kDigiTransmitterReady) != 0;
}

void DigiPortDriver::SendText(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!WaitForTransmitter()) return;
    const std::uint16_t staged = StageBlock(machine_, bytes);
    Registers regs;
    regs.set_ah(static_cast<std::uint8_t>(DigiFunction::kWriteString));
    regs.cx = staged;
    regs.es = ProgramBuffers::kSegment;
    regs.bx = ProgramBuffers::kBlockOffset;
    regs.dx = portIndex_;
    machine_.Int(kSerialInt, regs);
    if (regs.ax > staged) {
      // A driver without the string call: the byte loop, each with its wait.
      for (char c : bytes) SendByte(static_cast<std::uint8_t>(c));
      return;
    }
    // What the board did not take waits for its transmitter to be ready again.
    if (regs.ax < staged) transmitterReady_ = false;
    bytes.remove_prefix(regs.ax);
  }
}

bool DigiPortDriver::ByteWaiting() { return (Call(DigiFunction::kStatus).ah() & kDigiDataReady) != 0; }

std::uint8_t DigiPortDriver::ReceiveByte() {
  if (!ByteWaiting()) return 0;
  const Registers regs = Call(DigiFunction::kReceive);
  return (regs.ah() & kDigiReceiveErrors) == 0 ? regs.al() : 0;
}

bool DigiPortDriver::CarrierDetected() {
  const Registers regs = Call(DigiFunction::kStatus);
  transmitterReady_ = (regs.ah() & kDigiTransmitterReady) != 0;
  return (regs.al() & kDigiDcd) != 0;
}

void DigiPortDriver::DrainOutput() { Call(DigiFunction::kDrainOutput); }

void DigiPortDriver::PurgeOutput() { Call(DigiFunction::kDrainOutput); }

void DigiPortDriver::Close(std::uint8_t) {}

}  // namespace varn
