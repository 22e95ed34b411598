#include "platform/uart.h"

#include <algorithm>

namespace varn {

namespace {

// IIR priorities, highest first: the condition's bit, the IER bit that lets it
// interrupt, and the identification the IIR gives for it.
struct Source {
  std::uint8_t bit;
  std::uint8_t enable;
  std::uint8_t id;
};

}  // namespace

void Uart::ConnectIrq(IrqLine* irq) {
  irq_ = irq;
  irqLevel_ = false;
  UpdateIrq();
}

void Uart::ConnectLine(Line* line) {
  line_ = line;
  SampleModem();
  UpdateIrq();
}

std::uint8_t Uart::PendingId() const {
  static constexpr Source kPriorities[] = {
      {kPendingLineStatus, kIerLineStatus, kIirLineStatus},
      {kPendingReceivedData, kIerReceivedData, kIirReceivedData},
      {kPendingThre, kIerThre, kIirThre},
      {kPendingModemStatus, kIerModemStatus, kIirModemStatus},
  };
  if (!(pending_ & ier_)) return kIirNoInterrupt;
  for (const Source& s : kPriorities)
    if ((pending_ & s.bit) && (ier_ & s.enable)) return s.id;
  return kIirNoInterrupt;
}

void Uart::SetIrq(bool level) {
  irqLevel_ = level;
  if (irq_) irq_->Set(level);
}

bool Uart::SampleModem() {
  if (!line_) return false;
  const ModemSignals s = line_->Signals();
  const std::uint8_t now = static_cast<std::uint8_t>((s.cts ? kMsrCts : 0) | (s.dsr ? kMsrDsr : 0) |
                                                     (s.ri ? kMsrRi : 0) | (s.dcd ? kMsrDcd : 0));
  const std::uint8_t changed = static_cast<std::uint8_t>(now ^ (msr_ & ~kMsrDeltas));
  std::uint8_t deltas = msr_ & kMsrDeltas;
  if (changed & kMsrCts) deltas |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
  if (changed & kMsrDcd) deltas |= kMsrDeltaDcd;
  if ((changed & kMsrRi) && !(now & kMsrRi)) deltas |= kMsrTrailingRi;
  const std::uint8_t before = msr_;
  msr_ = static_cast<std::uint8_t>(now | deltas);
  if (deltas) Raise(kPendingModemStatus);
  return msr_ != before;
}

bool Uart::TransmitHeldByte() {
  if (Connected()) {
    if (!line_->CanSend()) return false;
    line_->Send(thr_);
  }
  // With DTR off the modem ignores what is sent; the byte still leaves the chip.
  thrHeld_ = false;
  lsr_ |= kLsrThre | kLsrTemt;
  Raise(kPendingThre);
  return true;
}

void Uart::Tick(std::int64_t nowMs, bool lookAtModem) {
  if (TransmitHeld()) UpdateIrq();
  const std::int64_t bitsPerSecond = kUartBaseRate / (divisor_ == 0 ? 65536 : divisor_);
  std::int64_t credit = rxCredit_ + kCreditPerTick;
  if (lastTickMs_ >= 0 && nowMs > lastTickMs_) credit += (nowMs - lastTickMs_) * bitsPerSecond;
  rxCredit_ = std::min(credit, kMaxBurstChars * kCharCost);
  lastTickMs_ = nowMs;
  // Both run every tick, in this order (the operands of | have none).
  const bool received = Receive();
  const bool sampled = lookAtModem && SampleIfWatched();
  if (received || sampled) UpdateIrq();
}

void Uart::TickWithoutTime(bool lookAtModem) {
  if (!thrHeld_ && !Connected() && ier_ == 0) return;  // a port nobody uses has nothing to do
  rxCredit_ = std::min(rxCredit_ + kCreditPerTick, kMaxBurstChars * kCharCost);
  const bool sent = TransmitHeld();
  const bool received = Receive();
  const bool sampled = lookAtModem && SampleIfWatched();
  if (sent || received || sampled) UpdateIrq();
}

bool Uart::SampleIfWatched() {
  // With the modem status interrupt off nobody learns of a change before the
  // next MSR read, which samples the line itself.
  return (ier_ & kIerModemStatus) ? SampleModem() : false;
}

bool Uart::Receive() {
  if (!Connected() || (lsr_ & kLsrDataReady) || rxCredit_ < kCharCost) return false;
  const auto byte = line_->Receive();
  if (!byte) return false;
  rbr_ = *byte;
  lsr_ |= kLsrDataReady;
  Raise(kPendingReceivedData);
  rxCredit_ -= kCharCost;
  return true;
}

void Uart::InjectLineError(std::uint8_t lsrBits) {
  lsr_ |= lsrBits & kLsrErrors;
  if (lsr_ & kLsrErrors) Raise(kPendingLineStatus);
  UpdateIrq();
}

std::uint8_t Uart::Read(std::uint16_t offset) {
  accessed_ = true;
  if (serviceDue_) *serviceDue_ = true;
  std::uint8_t value = 0xFF;
  switch (static_cast<UartRegister>(offset & 7)) {
    case UartRegister::kData:
      if (lcr_ & kLcrDlab) {
        value = divisor_ & 0xFF;
      } else {
        value = rbr_;
        lsr_ &= static_cast<std::uint8_t>(~kLsrDataReady);
        Clear(kPendingReceivedData);
      }
      break;
    case UartRegister::kInterruptEnable:
      value = (lcr_ & kLcrDlab) ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
      break;
    case UartRegister::kInterruptId:
      value = PendingId();
      // Reading IIR when it names THR empty is what clears that condition.
      if (value == kIirThre) Clear(kPendingThre);
      if (fifoEnabled_) value |= kIirFifoEnabled;
      break;
    case UartRegister::kLineControl:
      value = lcr_;
      break;
    case UartRegister::kModemControl:
      value = mcr_;
      break;
    case UartRegister::kLineStatus:
      value = lsr_;
      lsr_ &= static_cast<std::uint8_t>(~kLsrErrors);
      Clear(kPendingLineStatus);
      break;
    case UartRegister::kModemStatus:
      SampleModem();
      value = msr_;
      msr_ &= static_cast<std::uint8_t>(~kMsrDeltas);
      Clear(kPendingModemStatus);
      break;
    case UartRegister::kScratch:
      // The 8250 has no scratch register: the bus floats.
      value = chip_ == UartChip::k8250 ? 0xFF : scratch_;
      break;
  }
  UpdateIrq();
  return value;
}

std::size_t Uart::WriteRun(std::uint16_t offset, const std::uint8_t* data, std::size_t count) {
  if (static_cast<UartRegister>(offset & 7) != UartRegister::kData || (lcr_ & kLcrDlab) || count == 0)
    return IoDevice::WriteRun(offset, data, count);
  accessed_ = true;
  if (serviceDue_) *serviceDue_ = true;
  if (thrHeld_) return 0;  // not ready: the holding register still has a byte
  // With DTR off the modem ignores what is sent; the bytes still leave the chip.
  std::size_t sent = Connected() ? line_->SendSpan(data, count) : count;
  if (sent < count) {
    thr_ = data[sent++];
    thrHeld_ = true;
    Clear(kPendingThre);
    lsr_ &= static_cast<std::uint8_t>(~(kLsrThre | kLsrTemt));
  } else {
    lsr_ |= kLsrThre | kLsrTemt;
    Raise(kPendingThre);
  }
  UpdateIrq();
  return sent;
}

void Uart::Write(std::uint16_t offset, std::uint8_t value) {
  accessed_ = true;
  if (serviceDue_) *serviceDue_ = true;
  switch (static_cast<UartRegister>(offset & 7)) {
    case UartRegister::kData:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        divisorChanged_ = true;
      } else {
        thr_ = value;
        thrHeld_ = true;
        Clear(kPendingThre);
        lsr_ &= static_cast<std::uint8_t>(~(kLsrThre | kLsrTemt));
        TransmitHeld();
      }
      break;
    case UartRegister::kInterruptEnable:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        divisorChanged_ = true;
      } else {
        // Enabling the THR-empty interrupt while the register is empty raises it at once.
        if ((value & kIerThre) && !(ier_ & kIerThre) && (lsr_ & kLsrThre)) Raise(kPendingThre);
        const bool watchStarts = (value & kIerModemStatus) && !(ier_ & kIerModemStatus);
        ier_ = value & 0x0F;
        if (watchStarts) SampleModem();  // a change while nobody watched shows once watched
      }
      break;
    case UartRegister::kInterruptId:
      if (chip_ == UartChip::k16550) fifoEnabled_ = (value & kFcrEnable) != 0;
      break;
    case UartRegister::kLineControl: {
      const bool closingLatch = (lcr_ & kLcrDlab) && !(value & kLcrDlab);
      lcr_ = value;
      if (closingLatch && divisorChanged_) {
        divisorChanged_ = false;
        if (divisor_ != 0 && line_) line_->SetSpeed(kUartBaseRate / divisor_);
      }
      break;
    }
    case UartRegister::kModemControl: {
      const std::uint8_t before = mcr_;
      mcr_ = value & 0x1F;
      if (line_ && ((before ^ mcr_) & (kMcrDtr | kMcrRts)))
        line_->SetControl((mcr_ & kMcrDtr) != 0, (mcr_ & kMcrRts) != 0);
      break;
    }
    case UartRegister::kLineStatus:
    case UartRegister::kModemStatus:
      break;  // factory test registers: writes are ignored
    case UartRegister::kScratch:
      scratch_ = value;
      break;
  }
  UpdateIrq();
}

}  // namespace varn
