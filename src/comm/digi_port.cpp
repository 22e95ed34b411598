// ComPort's DigiBoard driver: the port interface as the board driver's INT 14h
// calls, with its transmitter-ready flag between sends.
#include "comm/digi_port.h"

#include "platform/machine/machine.h"
#include "platform/text/numbers.h"

namespace varn {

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
    boardText =
        (type >= 1 && type <= kDigiBoards.size()) ? std::string(kDigiBoards[type - 1u]) : DecimalText(type);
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

bool DigiPortDriver::WaitForRoom() {
  int passes = 0;
  while (!transmitterReady_) {
    if (!CarrierDetected()) return false;
    if (++passes > kSpinsBeforeIdle) machine_.Idle(1);
  }
  return true;
}

void DigiPortDriver::SendByte(std::uint8_t byte) {
  if (!WaitForRoom()) return;
  transmitterReady_ = (Call(DigiFunction::kSend, byte).ah() & kDigiTransmitterReady) != 0;
}

std::size_t DigiPortDriver::ShortBlock(std::uint16_t, std::string_view) {
  transmitterReady_ = false;
  return 0;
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

PortFailure DigiPortDriver::OpenFailure() const {
  return {{"DigiDriver was not initialized properly!"}, true};
}

}  // namespace varn
