#include "comm/com_port.h"

#include <algorithm>

#include "comm/fossil_rates.h"
#include "platform/machine.h"

namespace varn {

namespace {

// FOSSIL functions.
constexpr std::uint8_t kFossilSetBaud = 0x00;
constexpr std::uint8_t kFossilTransmit = 0x01;
constexpr std::uint8_t kFossilReceive = 0x02;
constexpr std::uint8_t kFossilStatus = 0x03;
constexpr std::uint8_t kFossilInit = 0x04;
constexpr std::uint8_t kFossilDeinit = 0x05;
constexpr std::uint8_t kFossilFlushOutput = 0x08;
constexpr std::uint8_t kFossilPurgeOutput = 0x09;
constexpr std::uint8_t kFossilPurgeInput = 0x0A;
constexpr std::uint8_t kFossilInfo = 0x1B;
constexpr std::uint16_t kFossilSignature = 0x1954;
constexpr std::uint16_t kIdentPointerOffset = 4;

// DigiBoard functions.
constexpr std::uint8_t kDigiSend = 0x01;
constexpr std::uint8_t kDigiReceive = 0x02;
constexpr std::uint8_t kDigiStatus = 0x03;
constexpr std::uint8_t kDigiPortControl = 0x05;
constexpr std::uint8_t kDigiInformation = 0x06;
constexpr std::uint8_t kDigiSetParameters = 0x09;
constexpr std::uint8_t kDigiOpen = 0x0C;
constexpr std::uint8_t kDigiDrain = 0x11;
constexpr std::uint8_t kDigiFlowControl = 0xF4;
constexpr std::uint8_t kDigiName = 0xFF;
constexpr std::uint8_t kDigiVersion = 0x01;
constexpr std::uint8_t kDigiBoard = 0x02;
constexpr std::uint8_t kDigiFailure = 0xFF;
constexpr std::uint8_t kDigiReceiveErrors = 0x8E;
constexpr const char* kDigiBoards[] = {"COM/Xi", "MC/Xi", "PC/Xe", "PC/Xi", "PC/Xm"};

// Status bits: AH bit 0 data, bit 5 transmitter ready; AL bit 7 carrier.
constexpr std::uint8_t kDataReady = 0x01;
constexpr std::uint8_t kTransmitterReady = 0x20;
constexpr std::uint8_t kCarrier = 0x80;

// UART registers read directly.
constexpr int kUartIer = 1;
constexpr int kUartLsr = 5;
constexpr int kUartMsr = 6;
constexpr std::uint8_t kIerThre = 0x02;
constexpr std::uint8_t kLsrThre = 0x20;
constexpr std::uint8_t kMsrCts = 0x10;
constexpr std::uint8_t kMsrDcd = 0x80;

}  // namespace

ComPort::ComPort(Machine& machine) : machine_(machine), uart_(machine) {}

Registers ComPort::Int14(std::uint8_t ah, std::uint8_t al, std::uint16_t dx) {
  Registers regs;
  regs.set_ah(ah);
  regs.set_al(al);
  regs.dx = dx;
  machine_.Int(kSerialInt, regs);
  return regs;
}

std::uint8_t ComPort::UartRegister(int offset) {
  return machine_.In(static_cast<std::uint16_t>(portTable_.base[currentPort_ - 1u] + offset));
}

void ComPort::GetPortTable(std::array<std::uint16_t, 4>& base, std::array<std::uint8_t, 4>& irq) const {
  base = kStandardPortTable.base;
  irq = kStandardPortTable.irq;
}

void ComPort::SetPortTable(const std::array<std::uint16_t, 4>& base, const std::array<std::uint8_t, 4>& irq) {
  SetPortTable(PortTable{base, irq});
}

void ComPort::SetPortTable(const PortTable& table) {
  portTable_ = table;
  uart_.SetPortTable(table);
}

std::string ComPort::SelectFossilDriver() {
  driverKind_ = DriverKind::Fossil;
  Memory& memory = machine_.memory();
  for (std::uint16_t i = 0; i < kInfoRecordSize; ++i)
    memory.Write8(kInfoRecordSegment, static_cast<std::uint16_t>(kInfoRecordOffset + i), 0);
  Registers regs;
  regs.set_ah(kFossilInfo);
  regs.cx = kInfoRecordSize;
  regs.es = kInfoRecordSegment;
  regs.di = kInfoRecordOffset;
  regs.dx = fossilPortIndex_;
  machine_.Int(kSerialInt, regs);
  const std::uint16_t identOffset =
      memory.Read16(kInfoRecordSegment, static_cast<std::uint16_t>(kInfoRecordOffset + kIdentPointerOffset));
  const std::uint16_t identSegment = memory.Read16(
      kInfoRecordSegment, static_cast<std::uint16_t>(kInfoRecordOffset + kIdentPointerOffset + 2));
  std::string text = memory.ReadText(identSegment, identOffset, kMaxFossilIdent);
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  if (upper.find("BNU") != std::string::npos) bnuFossil_ = true;
  return text;
}

std::string ComPort::SelectDigiDriver() {
  driverKind_ = DriverKind::Digi;
  std::string version;
  std::string number = " ";
  Registers regs = Digi(kDigiInformation, kDigiName);
  const std::string name = machine_.memory().ReadText(regs.es, regs.bx, kMaxDigiName);

  regs = Digi(kDigiInformation, kDigiVersion);
  if (regs.ah() != kDigiFailure) {
    version = " Version[" + std::to_string(regs.bx) + "] : ";
    number = std::to_string(regs.ax);
  }

  Registers board;
  board.set_ah(kDigiInformation);
  board.set_al(kDigiBoard);
  board.bx = 0;
  board.dx = digiPortIndex_;
  machine_.Int(kSerialInt, board);
  std::string boardText;
  if (board.ah() != kDigiFailure) {
    const std::uint8_t type = board.al();
    boardText = (type >= 1 && type <= 5) ? kDigiBoards[type - 1] : std::to_string(type);
  }
  std::string text = name + version + boardText + number;
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

void ComPort::SelectUartDriver() { driverKind_ = DriverKind::Uart; }

void ComPort::OpenPort(std::uint8_t port) {
  currentPort_ = port;
  switch (driverKind_) {
    case DriverKind::Fossil:
      fossilPortIndex_ = static_cast<std::uint16_t>(port - 1);
      if (extendedFossil_) {
        Fossil(kFossilPurgeOutput);
        Fossil(kFossilPurgeInput);
        portReady_ = true;
      } else {
        Fossil(kFossilDeinit);
        Registers regs;
        regs.set_ah(kFossilInit);
        regs.bx = 0;
        regs.dx = fossilPortIndex_;
        machine_.Int(kSerialInt, regs);
        portReady_ = regs.ax == kFossilSignature;
      }
      break;
    case DriverKind::Uart:
      uart_.UartCloseAll();
      portReady_ = uart_.UartOpen(port, inputRingSize_, outputRingSize_);
      break;
    case DriverKind::Digi: {
      digiPortIndex_ = static_cast<std::uint16_t>(port - 1);
      const Registers regs = Digi(kDigiOpen);
      portReady_ = regs.ah() != kDigiFailure;
      Digi(kDigiFlowControl, 0);
      Digi(kDigiPortControl, 0);
      digiTransmitterReady_ = false;
      break;
    }
  }
}

void ComPort::SetSpeed(std::int32_t bitsPerSecond) {
  switch (driverKind_) {
    case DriverKind::Fossil: {
      if (extendedFossil_) return;
      const FossilRate rate = FossilRateFor(bitsPerSecond, bnuFossil_);
      Registers regs;
      regs.set_ah(kFossilSetBaud);
      regs.set_al(rate.al);
      if (rate.bnuExtended) regs.bx = regs.cx = kBnuExtendedRateKey;
      regs.dx = fossilPortIndex_;
      machine_.Int(kSerialInt, regs);
      break;
    }
    case DriverKind::Uart:
      uart_.UartSetLine(currentPort_, bitsPerSecond, 8, 'N', 1);
      break;
    case DriverKind::Digi:
      Digi(kDigiSetParameters);
      break;
  }
}

void ComPort::SendByte(std::uint8_t byte) {
  switch (driverKind_) {
    case DriverKind::Fossil:
      Fossil(kFossilTransmit, byte);
      break;
    case DriverKind::Uart: {
      if (currentPort_ < 1 || currentPort_ > kComPorts) return;
      int passes = 0;
      while (!(UartRegister(kUartMsr) & kMsrCts) || !(UartRegister(kUartLsr) & kLsrThre)) {
        if (!CarrierDetected()) return;
        if (++passes > kSpinsBeforeIdle) machine_.Idle(1);
      }
      uart_.UartQueueByte(currentPort_, byte);
      break;
    }
    case DriverKind::Digi: {
      int passes = 0;
      while (!digiTransmitterReady_) {
        if (!CarrierDetected()) return;
        if (++passes > kSpinsBeforeIdle) machine_.Idle(1);
      }
      const Registers regs = Digi(kDigiSend, byte);
      digiTransmitterReady_ = (regs.ah() & kTransmitterReady) != 0;
      break;
    }
  }
}

bool ComPort::ByteWaiting() {
  switch (driverKind_) {
    case DriverKind::Fossil:
      return (Fossil(kFossilStatus).ah() & kDataReady) != 0;
    case DriverKind::Uart: {
      if (currentPort_ < 1 || currentPort_ > kComPorts) return false;
      // The ring is shared with the handler: look with the flag off, and let
      // what arrived meanwhile in as the flag comes back on.
      machine_.DisableInterrupts();
      const bool waiting = !(uart_.RingState(currentPort_) & kInputEmpty);
      machine_.EnableInterrupts();
      return waiting;
    }
    case DriverKind::Digi:
      return (Digi(kDigiStatus).ah() & kDataReady) != 0;
  }
  return false;
}

std::uint8_t ComPort::ReceiveByte() {
  switch (driverKind_) {
    case DriverKind::Fossil:
      if (!(Fossil(kFossilStatus).ah() & kDataReady)) return 0;
      return Fossil(kFossilReceive).al();
    case DriverKind::Uart:
      return uart_.UartReadByte(currentPort_);
    case DriverKind::Digi: {
      if (!(Digi(kDigiStatus).ah() & kDataReady)) return 0;
      const Registers regs = Digi(kDigiReceive);
      return (regs.ah() & kDigiReceiveErrors) == 0 ? regs.al() : 0;
    }
  }
  return 0;
}

bool ComPort::CarrierDetected() {
  switch (driverKind_) {
    case DriverKind::Fossil:
      return (Fossil(kFossilStatus).al() & kCarrier) != 0;
    case DriverKind::Uart:
      if (currentPort_ < 1 || currentPort_ > kComPorts) return false;
      return (UartRegister(kUartMsr) & kMsrDcd) != 0;
    case DriverKind::Digi: {
      const Registers regs = Digi(kDigiStatus);
      digiTransmitterReady_ = (regs.ah() & kTransmitterReady) != 0;
      return (regs.al() & kCarrier) != 0;
    }
  }
  return false;
}

void ComPort::DrainOutput() {
  switch (driverKind_) {
    case DriverKind::Fossil:
      Fossil(kFossilFlushOutput);
      break;
    case DriverKind::Uart: {
      if (currentPort_ < 1 || currentPort_ > kComPorts || !uart_.port(currentPort_).open) break;
      const UartPort& u = uart_.port(currentPort_);
      std::uint16_t lastTail = u.outputTail;
      std::int64_t lastProgress = machine_.clock().MonotonicMs();
      machine_.EnableInterrupts();
      while (!(u.RingState & kOutputEmpty) || (UartRegister(kUartIer) & kIerThre)) {
        if (u.outputTail != lastTail) {
          lastTail = u.outputTail;
          lastProgress = machine_.clock().MonotonicMs();
        } else if (machine_.clock().MonotonicMs() - lastProgress >= kDrainStallMs) {
          break;
        }
        machine_.Delay(1);
      }
      machine_.Flush();  // and on through the host's line
      break;
    }
    case DriverKind::Digi:
      Digi(kDigiDrain);
      break;
  }
}

void ComPort::PurgeOutput() {
  switch (driverKind_) {
    case DriverKind::Fossil:
      Fossil(kFossilPurgeOutput);
      break;
    case DriverKind::Uart:
      uart_.UartPurge(currentPort_, 'O');
      break;
    case DriverKind::Digi:
      Digi(kDigiDrain);
      break;
  }
}

void ComPort::ClosePort(std::uint8_t port) {
  switch (driverKind_) {
    case DriverKind::Fossil:
      Fossil(kFossilDeinit);
      break;
    case DriverKind::Uart:
      uart_.UartClose(port);
      break;
    case DriverKind::Digi:
      break;
  }
}

}  // namespace varn
