#include "comm/uart_driver.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/machine/machine.h"
#include "platform/text/numbers.h"

namespace varn {

namespace {

struct ParityCode {
  char letter;
  std::uint8_t bits;
};
constexpr ParityCode kParity[] = {{'N', 0x00}, {'O', 0x08}, {'E', 0x18}, {'M', 0x28}, {'S', 0x38}};

// Ring rule: advance, back to 0 at the ring size.
std::uint16_t Advance(std::uint16_t index, std::uint16_t size) {
  return static_cast<std::uint16_t>(index + 1 >= size ? 0 : index + 1);
}

// What no UART reads back: an empty bus (FFh on every register), or another
// device's registers at the port table's addresses.
constexpr auto kDataOffset = static_cast<std::uint16_t>(UartRegister::kData);
constexpr auto kLineStatusOffset = static_cast<std::uint16_t>(UartRegister::kLineStatus);

bool NoUart(std::uint8_t ier, std::uint8_t iir) {
  return (ier & kIerNeverSet) != 0 || (iir & kIirNeverSet) != 0;
}

}  // namespace

UartDriver::UartDriver(Machine& machine) : machine_(machine) {}

std::uint8_t UartDriver::In(const UartPort& u, UartRegister reg) {
  return machine_.In(static_cast<std::uint16_t>(u.base + static_cast<std::uint16_t>(reg)));
}

void UartDriver::Out(const UartPort& u, UartRegister reg, std::uint8_t value) {
  machine_.Out(static_cast<std::uint16_t>(u.base + static_cast<std::uint16_t>(reg)), value);
}

std::uint8_t UartDriver::ClearPending(const UartPort& u) {
  In(u, UartRegister::kModemStatus);
  In(u, UartRegister::kLineStatus);
  In(u, UartRegister::kData);
  return In(u, UartRegister::kInterruptId);
}

std::uint16_t UartDriver::Divisor(std::int32_t bps) {
  if (bps < kMinBps) bps = kMinBps;
  if (bps > kMaxBps) bps = kMaxBps;
  return static_cast<std::uint16_t>((kUartBaseRate + bps / 2) / bps);
}

std::uint8_t UartDriver::LineControl(int dataBits, char parity, int stopBits) {
  std::uint8_t value = 0;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(parity)));
  for (const ParityCode& code : kParity)
    if (code.letter == letter) value = code.bits;
  if (stopBits == 2) value |= kLcrTwoStopBits;
  value |= (dataBits >= 5 && dataBits <= 8) ? static_cast<std::uint8_t>(dataBits - 5) : kLcrEightDataBits;
  return value;
}

std::string UartDriver::OpenFailureText(int p) const {
  if (!Valid(p)) return "COM" + DecimalText(p) + ": no such port (the port number must be 1 to 4)";
  const auto at = static_cast<std::size_t>(p - 1);
  std::string where = "COM" + DecimalText(p) + " (base " + HexText(table_.base[at]) + "h" + ", IRQ " +
                      DecimalText(table_.irq[at]) + ")";
  switch (openFailure_) {
    case OpenFailure::kNone:
      return {};
    case OpenFailure::kNoSuchPort:
      return where + ": no such port";
    case OpenFailure::kAlreadyOpen:
      return where + ": already open";
    case OpenFailure::kNoVector:
      return where + ": cannot be opened: IRQ " + DecimalText(table_.irq[at]) +
             " has no interrupt vector (IRQs are 0 to 15)";
    case OpenFailure::kNoRing:
      return where + ": cannot be opened: a ring size of 0";
    case OpenFailure::kNoUart:
      return where + ": cannot be opened: no UART answers at that address";
  }
  return {};
}

bool UartDriver::UartOpen(int p, std::uint16_t inputSize, std::uint16_t outputSize) {
  openFailure_ = !Valid(p)    ? OpenFailure::kNoSuchPort
                 : At(p).open ? OpenFailure::kAlreadyOpen
                              : OpenFailure::kNone;
  if (openFailure_ != OpenFailure::kNone) return false;
  UartPort& u = At(p);
  u.base = table_.base[static_cast<std::size_t>(p - 1)];
  u.irq = table_.irq[static_cast<std::size_t>(p - 1)];
  if (u.irq >= kIrqCount) openFailure_ = OpenFailure::kNoVector;
  if (inputSize == 0 || outputSize == 0) openFailure_ = OpenFailure::kNoRing;
  if (openFailure_ != OpenFailure::kNone) return false;

  machine_.DisableInterrupts();
  const std::uint8_t ier = In(u, UartRegister::kInterruptEnable);
  // Nothing is written where the first reading shows no UART: the registers
  // there may be another device's.
  if (NoUart(ier, 0)) {
    openFailure_ = OpenFailure::kNoUart;
    machine_.EnableInterrupts();
    return false;
  }
  savedIer_ = ier;
  Out(u, UartRegister::kInterruptEnable, kOpenIer);
  if (NoUart(ier, ClearPending(u))) {
    // The interrupt line and the vector are left alone.
    openFailure_ = OpenFailure::kNoUart;
    machine_.EnableInterrupts();
    return false;
  }

  const std::uint8_t vector = IrqVector(u.irq);
  previousHandler_[u.irq] = machine_.vectors().Get(vector);
  machine_.vectors().Set(vector, [this](Registers&) { UartInterruptHandler(); });
  if (u.irq < 8) {
    machine_.Out(kPicPrimaryMask, static_cast<std::uint8_t>(machine_.In(kPicPrimaryMask) & ~(1u << u.irq)));
  } else {
    secondaryController_ = true;
    machine_.Out(kPicSecondaryMask,
                 static_cast<std::uint8_t>(machine_.In(kPicSecondaryMask) & ~(1u << (u.irq - 8))));
    machine_.Out(kPicPrimaryMask,
                 static_cast<std::uint8_t>(machine_.In(kPicPrimaryMask) & ~(1u << kPicCascadeLine)));
  }

  Out(u, UartRegister::kModemControl, kOpenMcr);

  u.inputSize = inputSize;
  u.outputSize = outputSize;
  u.InputRing.assign(inputSize, 0);
  u.OutputRing.assign(outputSize, 0);
  u.inputHead = u.inputTail = u.outputHead = u.outputTail = 0;
  u.RingState = kInputEmpty | kOutputEmpty;
  u.open = true;
  machine_.EnableInterrupts();
  return true;
}

void UartDriver::UartSetLine(int p, std::int32_t bps, int dataBits, char parity, int stopBits) {
  if (!Valid(p) || !At(p).open) return;
  UartPort& u = At(p);
  machine_.DisableInterrupts();
  const std::uint16_t divisor = Divisor(bps);
  const std::uint8_t lcr = LineControl(dataBits, parity, stopBits);
  In(u, UartRegister::kLineStatus);
  In(u, UartRegister::kData);
  Out(u, UartRegister::kLineControl, lcr);
  Out(u, UartRegister::kLineControl, static_cast<std::uint8_t>(lcr | kLcrDlab));
  Out(u, UartRegister::kData, static_cast<std::uint8_t>(divisor & 0xFF));
  Out(u, UartRegister::kInterruptEnable, static_cast<std::uint8_t>(divisor >> 8));
  Out(u, UartRegister::kLineControl, lcr);
  ClearPending(u);
  Out(u, UartRegister::kModemControl, kOpenMcr);
  UartPurge(p, 'B');
  machine_.Out(kPicPrimaryCommand, kPicEndOfInterrupt);
  if (secondaryController_) machine_.Out(kPicSecondaryCommand, kPicEndOfInterrupt);
  machine_.EnableInterrupts();
}

void UartDriver::RearmTransmitter(const UartPort& u) {
  // A THR-empty condition that was lost while another was served comes back
  // when the enable bit is written 0 and then 1 again.
  // With the bit already clear (no output queued) both writes would leave IER
  // as it is: they are left out.
  const std::uint8_t ier = In(u, UartRegister::kInterruptEnable);
  if (!(ier & kIerThre)) return;
  Out(u, UartRegister::kInterruptEnable, static_cast<std::uint8_t>(ier & ~kIerThre));
  Out(u, UartRegister::kInterruptEnable, ier);
}

void UartDriver::ServeCondition(UartPort& u, std::uint8_t iir) {
  switch (iir) {
    case kIirLineStatus:
      In(u, UartRegister::kLineStatus);
      RearmTransmitter(u);
      break;
    case kIirReceivedData: {
      // Every byte the receiver holds, read while the line status says data
      // ready (the FIFO's worth at most), each stored by the ring rule.
      std::array<std::uint8_t, kUartReceiveFifo> run;
      std::size_t count = machine_.InRun(static_cast<std::uint16_t>(u.base + kDataOffset),
                                         static_cast<std::uint16_t>(u.base + kLineStatusOffset), kLsrDataReady,
                                         run.data(), run.size());
      if (count == 0) {
        // The condition named with nothing ready: the buffer is read once, as the interrupt asks.
        run[0] = In(u, UartRegister::kData);
        count = 1;
      }
      u.RingState &= static_cast<std::uint8_t>(~kInputEmpty);
      for (std::size_t i = 0; i < count; ++i) {
        if (u.RingState & kInputFull) {
          u.RingState |= kInputOverrun;
          break;  // the rest of the run is dropped too
        }
        u.inputHead = Advance(u.inputHead, u.inputSize);
        u.InputRing[u.inputHead] = run[i];
        if (u.inputHead == u.inputTail) u.RingState |= kInputFull;
      }
      RearmTransmitter(u);
      break;
    }
    case kIirThre:
    case kIirModemStatus: {
      // Clear-to-send gates the transmitter: while the modem holds it off no
      // byte is handed over, and its return (a modem status interrupt) starts
      // the transmitter again.
      const bool clear = (In(u, UartRegister::kModemStatus) & kMsrCts) != 0;
      if (iir == kIirThre) {
        // As many bytes as the transmitter takes: the first because the
        // interrupt says the holding register is empty, each further one while
        // it is empty again (what a handler that starts its scan again after
        // each byte would write at this one entry). The ring's contiguous runs
        // go to the register as runs (at most two: up to the ring's end, then
        // from its start); the first byte the transmitter does not take ends it.
        while (clear && !(u.RingState & kOutputEmpty)) {
          const std::size_t from = Advance(u.outputTail, u.outputSize);
          const std::size_t end = u.outputHead >= from ? u.outputHead + 1u : u.outputSize;
          const std::size_t run = end - from;
          const std::size_t sent =
              machine_.OutRun(static_cast<std::uint16_t>(u.base), &u.OutputRing[from], run);
          if (sent == 0) break;
          u.outputTail = static_cast<std::uint16_t>(from + sent - 1);
          if (u.outputTail == u.outputHead) u.RingState |= kOutputEmpty;
          if (sent < run) break;  // the transmitter is full
        }
        if (clear) u.RingState &= static_cast<std::uint8_t>(~kOutputFull);
      }
      const std::uint8_t ier = In(u, UartRegister::kInterruptEnable);
      const std::uint8_t wanted = (u.RingState & kOutputEmpty) || !clear
                                      ? static_cast<std::uint8_t>(ier & ~kIerThre)
                                      : static_cast<std::uint8_t>(ier | kIerThre);
      // Written only when it changes: the same value written again does nothing.
      if (wanted != ier) Out(u, UartRegister::kInterruptEnable, wanted);
      break;
    }
    default:
      break;
  }
}

void UartDriver::UartInterruptHandler() {
  ++handlerEntries_;
  std::array<int, kComPorts> unknown{};
  for (;;) {
    bool served = false;
    for (int p = 1; p <= kComPorts && !served; ++p) {
      UartPort& u = At(p);
      if (!u.open || unknown[static_cast<std::size_t>(p - 1)] >= kMaxUnknownIdsPerEntry) continue;
      const std::uint8_t iir = In(u, UartRegister::kInterruptId);
      if (iir & kIirNoInterrupt) continue;
      served = true;
      if (iir == kIirModemStatus || iir == kIirThre || iir == kIirReceivedData || iir == kIirLineStatus) {
        ServeCondition(u, iir);
      } else {
        // Not a value this driver acts on: a FIFO left on by another program
        // adds C0h (and reports time-outs as 0Ch). Switching it off gives the
        // plain 8250 values on the next reading.
        ++unknown[static_cast<std::size_t>(p - 1)];
        Out(u, UartRegister::kInterruptId, kFcrOff);
      }
    }
    if (!served) break;
  }
  machine_.Out(kPicPrimaryCommand, kPicEndOfInterrupt);
  if (secondaryController_) machine_.Out(kPicSecondaryCommand, kPicEndOfInterrupt);
}

void UartDriver::UartQueueByte(int p, std::uint8_t byte) {
  if (!Valid(p) || !At(p).open) return;
  UartPort& u = At(p);
  // Waits for the handler to make room. The modem's carrier going away ends
  // the wait and the byte with it: no handler would ever empty the ring then.
  while (u.RingState & kOutputFull) {
    if (!(In(u, UartRegister::kModemStatus) & kMsrDcd)) return;
  }
  machine_.DisableInterrupts();
  u.outputHead = Advance(u.outputHead, u.outputSize);
  u.OutputRing[u.outputHead] = byte;
  if (u.outputHead == u.outputTail) u.RingState |= kOutputFull;
  u.RingState &= static_cast<std::uint8_t>(~kOutputEmpty);
  Out(u, UartRegister::kInterruptEnable,
      static_cast<std::uint8_t>(In(u, UartRegister::kInterruptEnable) | kIerThre));
  machine_.EnableInterrupts();
}

std::size_t UartDriver::UartQueueText(int p, std::string_view bytes) {
  if (!Valid(p) || !At(p).open || bytes.empty()) return 0;
  UartPort& u = At(p);
  while (u.RingState & kOutputFull) {
    if (!(In(u, UartRegister::kModemStatus) & kMsrDcd)) return 0;
  }
  machine_.DisableInterrupts();
  const std::size_t room =
      (u.RingState & kOutputEmpty)
          ? u.outputSize
          : static_cast<std::size_t>((u.outputTail + u.outputSize - u.outputHead) % u.outputSize);
  const std::size_t count = std::min(room, bytes.size());
  // The ring rule for count bytes at once: they go after the head, in at most
  // two runs (up to the end of the ring, then from its start).
  const std::size_t first = std::min<std::size_t>(count, u.outputSize - 1u - u.outputHead);
  std::memcpy(u.OutputRing.data() + u.outputHead + 1, bytes.data(), first);
  std::memcpy(u.OutputRing.data(), bytes.data() + first, count - first);
  u.outputHead = static_cast<std::uint16_t>(count - first > 0 ? count - first - 1 : u.outputHead + first);
  if (u.outputHead == u.outputTail) u.RingState |= kOutputFull;
  u.RingState &= static_cast<std::uint8_t>(~kOutputEmpty);
  Out(u, UartRegister::kInterruptEnable,
      static_cast<std::uint8_t>(In(u, UartRegister::kInterruptEnable) | kIerThre));
  machine_.EnableInterrupts();
  return count;
}

std::uint8_t UartDriver::UartReadByte(int p) {
  if (!Valid(p) || !At(p).open) return 0;
  UartPort& u = At(p);
  machine_.DisableInterrupts();
  std::uint8_t byte = 0;
  if (!(u.RingState & kInputEmpty)) {
    u.inputTail = Advance(u.inputTail, u.inputSize);
    byte = u.InputRing[u.inputTail];
    u.RingState &= static_cast<std::uint8_t>(~(kInputFull | kInputOverrun));
    if (u.inputTail == u.inputHead) u.RingState |= kInputEmpty;
  }
  machine_.EnableInterrupts();
  return byte;
}

void UartDriver::UartPurge(int p, char which) {
  if (!Valid(p) || !At(p).open) return;
  UartPort& u = At(p);
  const char w = static_cast<char>(std::toupper(static_cast<unsigned char>(which)));
  const bool wasOn = machine_.InterruptsEnabled();
  machine_.DisableInterrupts();
  if (w == 'I' || w == 'B') {
    u.inputHead = u.inputTail = 0;
    u.RingState = static_cast<std::uint8_t>((u.RingState | kInputEmpty) & ~(kInputFull | kInputOverrun));
    ClearPending(u);
  }
  if (w == 'O' || w == 'B') {
    u.outputHead = u.outputTail = 0;
    u.RingState = static_cast<std::uint8_t>((u.RingState | kOutputEmpty) & ~kOutputFull);
    In(u, UartRegister::kInterruptId);
    In(u, UartRegister::kModemStatus);
    In(u, UartRegister::kLineStatus);
  }
  if (wasOn) machine_.EnableInterrupts();
}

void UartDriver::UartClose(int p) {
  if (!Valid(p) || !At(p).open) return;
  UartPort& u = At(p);
  machine_.DisableInterrupts();
  Out(u, UartRegister::kInterruptEnable, savedIer_);
  u.open = false;
  bool shared = false;
  for (int q = 1; q <= kComPorts; ++q)
    if (q != p && At(q).open && At(q).irq == u.irq) shared = true;
  if (!shared) {
    if (u.irq < 8)
      machine_.Out(kPicPrimaryMask, static_cast<std::uint8_t>(machine_.In(kPicPrimaryMask) | (1u << u.irq)));
    else  // the cascade line stays open: other devices may be behind it
      machine_.Out(kPicSecondaryMask,
                   static_cast<std::uint8_t>(machine_.In(kPicSecondaryMask) | (1u << (u.irq - 8))));
    machine_.vectors().Set(IrqVector(u.irq), previousHandler_[u.irq]);
  }
  ClearPending(u);
  u.InputRing.clear();
  u.InputRing.shrink_to_fit();
  u.OutputRing.clear();
  u.OutputRing.shrink_to_fit();
  machine_.EnableInterrupts();
}

void UartDriver::UartCloseAll() {
  for (int p = 1; p <= kComPorts; ++p)
    if (At(p).open) UartClose(p);
}

}  // namespace varn
