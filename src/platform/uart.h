// The PC's serial port chip: 8250, 16450 or 16550 as the data sheet has them for
// what a DOS driver uses: RBR/THR, IER, IIR with its priorities, FCR (16550),
// LCR with the divisor latch, MCR with OUT2 gating the interrupt, LSR and MSR
// with their delta bits cleared on read. The line side is a Line; bytes cross it
// while DTR is on. Loopback (MCR bit 4) and FIFO queueing are not modelled.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/io_bus.h"
#include "platform/line.h"
#include "platform/pic.h"
#include "platform/serial_abi.h"

namespace varn {

enum class UartChip { k8250, k16450, k16550 };

class Uart : public IoDevice {
 public:
  static constexpr std::uint16_t kRegisterCount = kUartRegisterCount;

  explicit Uart(UartChip chip = UartChip::k16550) : chip_(chip) {}

  std::uint8_t Read(std::uint16_t offset) override;
  void Write(std::uint16_t offset, std::uint8_t value) override;
  // The transmit holding register takes a run while it is empty again after
  // each byte: what the line takes goes to it as one span; the first byte it
  // does not take stays held, and the run stops there.
  std::size_t WriteRun(std::uint16_t offset, const std::uint8_t* data, std::size_t count) override;

  // The wire to the interrupt controller and the line to the modem; either may be null.
  void ConnectIrq(IrqLine* irq);
  void ConnectLine(Line* line);
  // Set on every register access: the serial hardware's cue that this UART
  // may have something to do at the next service round.
  void ConnectServiceFlag(bool* due) { serviceDue_ = due; }
  // Whether a register was accessed since the last call (and clears it).
  bool TakeAccessed() { return std::exchange(accessed_, false); }
  Line* line() const { return line_; }

  // The serial hardware runs this between the program's calls when something
  // may have changed (a register access, the line's far end, a quiet while),
  // with its clock: a held
  // byte leaves the transmitter, the modem's signals are sampled, and the
  // receiver takes the next byte from the line when its buffer is free and a
  // character time (10 bits at the divisor's rate) has passed. Time passes with
  // the clock and also by an eighth of a character with every tick, so a
  // program polling on a clock that stands still still receives, and one that
  // takes a byte per poll is never overrun by a burst: bytes that come faster,
  // as a burst from a pipe does, wait in the line and are not lost.
  // The modem's signals are looked at only when lookAtModem says the line's
  // far end may have changed them (an MSR read always looks).
  void Tick(std::int64_t nowMs, bool lookAtModem = true);
  // A Tick when WantsTime() is false: the same, without a clock reading.
  void TickWithoutTime(bool lookAtModem = true);
  // Whether the next Tick needs the time: the receiver could take a byte but
  // has not had a character time yet. Saves a clock reading per machine call.
  bool WantsTime() const { return Connected() && !(lsr_ & kLsrDataReady) && rxCredit_ < kCharCost; }
  // One character on the wire at 8N1, in the bit-milliseconds rxCredit_ counts.
  static constexpr std::int64_t kCharCost = 10 * 1000;
  static constexpr std::int64_t kCreditPerTick = kCharCost / 8;
  // Character times that may pile up while nobody ticks: a 16550's FIFO worth.
  static constexpr std::int64_t kMaxBurstChars = 16;

  // A condition on the line for the receiver's status (parity, framing, break).
  void InjectLineError(std::uint8_t lsrBits);

  // For tests and the host: registers without the side effects of reading them.
  std::uint8_t ier() const { return ier_; }
  std::uint8_t lcr() const { return lcr_; }
  std::uint8_t mcr() const { return mcr_; }
  std::uint8_t lsr() const { return lsr_; }
  std::uint8_t msr() const { return msr_; }
  std::uint16_t divisor() const { return divisor_; }
  bool fifoEnabled() const { return fifoEnabled_; }
  bool irqHigh() const { return irqLevel_; }

 private:
  // The interrupt conditions that have arisen and not been cleared, one bit
  // each; the IIR names the highest of them that the IER enables. Each has its
  // enable bit's place, so "any enabled" is one AND.
  enum Pending : std::uint8_t {
    kPendingReceivedData = kIerReceivedData,
    kPendingThre = kIerThre,
    kPendingLineStatus = kIerLineStatus,
    kPendingModemStatus = kIerModemStatus,
  };
  void Raise(std::uint8_t condition) { pending_ |= condition; }
  void Clear(std::uint8_t condition) { pending_ &= static_cast<std::uint8_t>(~condition); }
  std::uint8_t PendingId() const;
  void UpdateIrq() {
    // OUT2 gates INTRPT onto the bus on every PC serial card.
    const bool level = (mcr_ & kMcrOut2) && (pending_ & ier_);
    if (level != irqLevel_) SetIrq(level);
  }
  void SetIrq(bool level);
  bool SampleModem();   // true when MSR changed
  // True when a held byte left; most calls (every tick) find none held.
  bool TransmitHeld() { return thrHeld_ && TransmitHeldByte(); }
  bool TransmitHeldByte();
  bool Receive();       // true when a byte came in
  bool SampleIfWatched();
  bool Connected() const { return line_ != nullptr && (mcr_ & kMcrDtr); }

  UartChip chip_;
  IrqLine* irq_ = nullptr;
  Line* line_ = nullptr;
  bool* serviceDue_ = nullptr;
  bool accessed_ = false;
  std::uint8_t rbr_ = 0;
  std::uint8_t thr_ = 0;
  bool thrHeld_ = false;      // written but not yet taken by the line
  std::uint8_t pending_ = 0;  // Pending bits
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t lsr_ = kLsrThre | kLsrTemt;
  std::uint8_t msr_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint16_t divisor_ = 0;
  bool divisorChanged_ = false;
  bool fifoEnabled_ = false;
  bool irqLevel_ = false;
  std::int64_t lastTickMs_ = -1;
  std::int64_t rxCredit_ = 0;  // bit-milliseconds: bits per second times ms elapsed
};

}  // namespace varn
