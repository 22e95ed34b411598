#include "platform/devices/uart.h"

#include <algorithm>
#include <array>

namespace varn {

void Uart::ConnectIrq(IrqLine* irq) {
  irq_ = irq;
  irqLevel_ = false;
  UpdateIrq();
}

void Uart::ConnectLine(Line* line) {
  line_ = line;
  signalsOnEvents_ = line_ != nullptr && line_->SignalsChangeOnEvents();
  modemStale_ = true;
  waitingForLine_ = false;
  SampleModem();
  UpdateIrq();
  ScheduleReceive();
}

std::uint8_t Uart::PendingId() const {
  // The identification of the highest enabled condition, for each set of
  // them (the pending bits sit at their enable bits' places): line status,
  // then received data, then THR empty, then modem status.
  static constexpr std::array<std::uint8_t, 16> kIds = [] {
    std::array<std::uint8_t, 16> ids{};
    for (unsigned active = 0; active < ids.size(); ++active) {
      ids[active] = (active & kPendingLineStatus)     ? kIirLineStatus
                    : (active & kPendingReceivedData) ? kIirReceivedData
                    : (active & kPendingThre)         ? kIirThre
                    : (active & kPendingModemStatus)  ? kIirModemStatus
                                                      : kIirNoInterrupt;
    }
    return ids;
  }();
  return kIds[pending_ & ier_ & kIerDefined];
}

void Uart::SetIrq(bool level) {
  irqLevel_ = level;
  if (irq_) irq_->Set(level);
}

bool Uart::SampleModem() {
  if (!line_) return false;
  modemStale_ = false;
  const ModemSignals s = line_->Signals();
  static_assert(kMsrCts == 0x10 && kMsrDsr == 0x20 && kMsrRi == 0x40 && kMsrDcd == 0x80);
  const auto now = static_cast<std::uint8_t>((s.cts << 4) | (s.dsr << 5) | (s.ri << 6) | (s.dcd << 7));
  const auto changed = static_cast<std::uint8_t>(now ^ (msr_ & ~kMsrDeltas));
  if (changed == 0) return false;  // the common case: the signals stand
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

void Uart::Tick(std::int64_t nowMs, bool lineEvent) {
  SerialTime time(++ownRound_, nowMs);
  Serve(time, lineEvent);
}

void Uart::Serve(SerialTime& time, bool lineEvent) {
  if (lineEvent) {
    waitingForLine_ = false;
    modemStale_ = true;
  }
  bool changed = TransmitHeld();
  if (thrHeld_) WakeAt(time.round() + 1);  // the line had no room: look again next round
  // Both run every service, in this order.
  if (Receive(time)) changed = true;
  if (lineEvent && SampleIfWatched()) changed = true;
  if (changed) UpdateIrq();
}

bool Uart::SampleIfWatched() {
  // With the modem status interrupt off nobody learns of a change before the
  // next MSR read, which samples the line itself.
  return (ier_ & kIerModemStatus) ? SampleModem() : false;
}

bool Uart::Receive(SerialTime& time) {
  if (lastMs_ < 0) lastMs_ = time.Ms();  // the receiver's clock starts
  if (!ReceiverFree() || waitingForLine_) return false;
  // The time passed since the receiver last looked: an eighth of a character
  // a round, and the clock's milliseconds at the divisor's rate.
  const std::int64_t bitsPerSecond = kUartBaseRate / (divisor_ == 0 ? 65536 : divisor_);
  std::int64_t passed = (time.round() - lastRound_) * kRoundCost;
  const std::int64_t nowMs = time.Ms();
  if (nowMs > lastMs_) passed += (nowMs - lastMs_) * bitsPerSecond;
  lastRound_ = time.round();
  lastMs_ = nowMs;
  // Character times pile up to a FIFO's worth beyond what the FIFO takes now.
  const auto depth = ReceiveDepth();
  rxWait_ = std::max(rxWait_ - passed, -(kMaxBurstChars + static_cast<std::int64_t>(depth) - 2) * kCharCost);
  // Every byte whose character time has come, while the FIFO has room.
  const std::size_t due = rxWait_ > 0 ? 0 : static_cast<std::size_t>(-rxWait_ / kCharCost) + 1;
  const std::size_t want = std::min(due, depth - rxCount_);
  std::array<std::uint8_t, kUartReceiveFifo> run;
  const std::size_t got = want > 0 ? line_->ReceiveSpan(run.data(), want) : 0;
  if (got < want) waitingForLine_ = true;
  for (std::size_t i = 0; i < got; ++i) rxFifo_[(rxFirst_ + rxCount_++) % kUartReceiveFifo] = run[i];
  rxWait_ += static_cast<std::int64_t>(got) * kCharCost;
  const bool came = got > 0;
  // The far end goes on sending while the line has more: the receiver looks
  // again when a FIFO's worth has come, not at every byte.
  streaming_ = came && !waitingForLine_;
  if (came) {
    lsr_ |= kLsrDataReady;
    Raise(kPendingReceivedData);
  }
  ScheduleReceive();
  return came;
}

std::uint8_t Uart::TakeReceived() {
  rbr_ = rxFifo_[rxFirst_];
  rxFirst_ = (rxFirst_ + 1) % kUartReceiveFifo;
  if (--rxCount_ == 0) {
    lsr_ &= static_cast<std::uint8_t>(~kLsrDataReady);
    Clear(kPendingReceivedData);
  }
  return rbr_;
}

std::size_t Uart::ReadRun(std::uint16_t offset, std::uint16_t statusOffset, std::uint8_t readyMask,
                          std::uint8_t* out, std::size_t count) {
  if (static_cast<UartRegister>(offset & 7) != UartRegister::kData ||
      static_cast<UartRegister>(statusOffset & 7) != UartRegister::kLineStatus || readyMask != kLsrDataReady ||
      (lcr_ & kLcrDlab))
    return IoDevice::ReadRun(offset, statusOffset, readyMask, out, count);
  // What the loop's status reads do: the error bits and their condition clear.
  lsr_ &= static_cast<std::uint8_t>(~kLsrErrors);
  Clear(kPendingLineStatus);
  std::size_t n = 0;
  while (n < count && rxCount_ > 0) out[n++] = TakeReceived();
  if (n > 0) ScheduleReceive();  // the FIFO has room for the next bytes
  UpdateIrq();
  return n;
}

void Uart::ScheduleReceive() {
  if (!ReceiverFree() || waitingForLine_) return;
  // The next byte's time; while the far end goes on sending, a FIFO's worth
  // of character times on. Rounds alone bring it by then; the clock may
  // bring it sooner.
  const std::int64_t run = streaming_ ? static_cast<std::int64_t>(ReceiveDepth()) : 1;
  const std::int64_t wait = rxWait_ + (run - 1) * kCharCost;
  const std::int64_t rounds = wait > 0 ? (wait + kRoundCost - 1) / kRoundCost : 0;
  WakeAt(lastRound_ + rounds);
}

void Uart::InjectLineError(std::uint8_t lsrBits) {
  lsr_ |= lsrBits & kLsrErrors;
  if (lsr_ & kLsrErrors) Raise(kPendingLineStatus);
  UpdateIrq();
}

std::uint8_t Uart::Read(std::uint16_t offset) {
  std::uint8_t value = kFloatingBus;
  switch (static_cast<UartRegister>(offset & 7)) {
    case UartRegister::kData:
      if (lcr_ & kLcrDlab) {
        value = divisor_ & 0xFF;
      } else {
        value = rbr_;
        if (rxCount_ > 0) {
          value = TakeReceived();
          ScheduleReceive();  // the FIFO has room for the next byte
        }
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
      SampleForRead();
      value = msr_;
      msr_ &= static_cast<std::uint8_t>(~kMsrDeltas);
      Clear(kPendingModemStatus);
      break;
    case UartRegister::kScratch:
      // The 8250 has no scratch register: the bus floats.
      value = chip_ == UartChip::k8250 ? kFloatingBus : scratch_;
      break;
  }
  UpdateIrq();
  return value;
}

std::size_t Uart::WriteRun(std::uint16_t offset, const std::uint8_t* data, std::size_t count) {
  if (static_cast<UartRegister>(offset & 7) != UartRegister::kData || (lcr_ & kLcrDlab) || count == 0)
    return IoDevice::WriteRun(offset, data, count);
  if (thrHeld_) return 0;  // not ready: the holding register still has a byte
  // With DTR off the modem ignores what is sent; the bytes still leave the chip.
  std::size_t sent = Connected() ? line_->SendSpan(data, count) : count;
  if (sent < count) {
    thr_ = data[sent++];
    thrHeld_ = true;
    Clear(kPendingThre);
    lsr_ &= static_cast<std::uint8_t>(~(kLsrThre | kLsrTemt));
    WakeAt(lastRound_ + 1);  // the line had no room: look again soon
  } else {
    lsr_ |= kLsrThre | kLsrTemt;
    Raise(kPendingThre);
  }
  UpdateIrq();
  return sent;
}

void Uart::Write(std::uint16_t offset, std::uint8_t value) {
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
        if (thrHeld_) WakeAt(lastRound_ + 1);  // the line had no room: look again soon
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
        ier_ = value & kIerDefined;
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
        ScheduleReceive();  // another character time
      }
      break;
    }
    case UartRegister::kModemControl: {
      const std::uint8_t before = mcr_;
      mcr_ = value & kMcrDefined;
      if (line_ && ((before ^ mcr_) & (kMcrDtr | kMcrRts)))
        line_->SetControl((mcr_ & kMcrDtr) != 0, (mcr_ & kMcrRts) != 0);
      if ((mcr_ & ~before) & kMcrDtr) {
        // The modem passes the line's bytes on from now: the receiver's time
        // starts here, a character time before the first.
        waitingForLine_ = false;
        streaming_ = false;
        if (queue_) {
          lastRound_ = queue_->Round();
          lastMs_ = queue_->NowMs();
        } else {
          lastRound_ = ownRound_;  // on Tick's clock: the time of the last Tick
        }
        rxWait_ = kCharCost;
        ScheduleReceive();
      }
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
