// The PC's serial port chip: 8250, 16450 or 16550 as the data sheet has them for
// what a DOS driver uses: RBR/THR, IER, IIR with its priorities, FCR (16550),
// LCR with the divisor latch, MCR with OUT2 gating the interrupt, LSR and MSR
// with their delta bits cleared on read. The line side is a Line; bytes cross it
// while DTR is on. The receiver queues what has arrived in the chip's receive
// FIFO (16 bytes on the 16550, the one buffer register before it), the data
// ready bit and interrupt standing while it holds any: the trigger level of
// one byte, as with the FIFO off. Loopback (MCR bit 4) is not modelled.
// Nothing here polls: each UART tells the serial hardware's queue when it next
// needs service, and is served then.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/devices/clock.h"
#include "platform/devices/io_bus.h"
#include "platform/devices/line.h"
#include "platform/devices/pic.h"
#include "platform/devices/serial_abi.h"

namespace varn {

enum class UartChip { k8250, k16450, k16550 };

// The serial hardware's time as a UART is served at it: the round (each call
// the program makes into the machine is one) and the clock, read at most once
// however many UARTs are served then.
class SerialTime {
 public:
  SerialTime(std::int64_t round, Clock* clock) : round_(round), clock_(clock) {}
  SerialTime(std::int64_t round, std::int64_t ms) : round_(round), ms_(ms) {}
  std::int64_t round() const { return round_; }
  std::int64_t Ms() {
    if (ms_ < 0) ms_ = clock_ ? clock_->MonotonicMs() : 0;
    return ms_;
  }

 private:
  std::int64_t round_;
  Clock* clock_ = nullptr;
  std::int64_t ms_ = -1;
};

// Where a UART says when it next needs service, in rounds.
class ServiceQueue {
 public:
  virtual ~ServiceQueue() = default;
  virtual void Schedule(int slot, std::int64_t round) = 0;
  // The round now, and the clock now (a reading: not for every round).
  virtual std::int64_t Round() const = 0;
  virtual std::int64_t NowMs() = 0;
};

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
  // The receive buffer read while the line status says data ready: the bytes
  // the receiver holds, up to count, at once; the line status read as the
  // loop reads it (its error bits cleared).
  std::size_t ReadRun(std::uint16_t offset, std::uint16_t statusOffset, std::uint8_t readyMask, std::uint8_t* out,
                      std::size_t count) override;

  // The wire to the interrupt controller and the line to the modem; either may be null.
  void ConnectIrq(IrqLine* irq);
  void ConnectLine(Line* line);
  // The serial hardware's event queue: the UART says there when it next needs
  // service (see Serve); slot is its place in the queue.
  void ConnectQueue(ServiceQueue* queue, int slot) {
    queue_ = queue;
    slot_ = slot;
  }
  Line* line() const { return line_; }
  // The far end did something (the serial hardware hears of it from the
  // line): the modem's signals are sampled again at the next MSR read.
  void NoteLineEvent() { modemStale_ = true; }

  // Service at a round of the serial hardware's time: a held byte leaves the
  // transmitter when the line has room, the receiver takes from the line
  // every byte whose character time (10 bits at the divisor's rate, one after
  // the other) has come, as long as its FIFO has room, and after a line event
  // (the far end sent something or changed its signals) the modem's signals
  // are sampled when the modem status interrupt watches them (an MSR read
  // always samples). Time passes by the clock and by an eighth of a character
  // each round (each call the program makes into the machine), so a program
  // polling on a clock that stands still still receives; bytes that come
  // faster than the FIFO is emptied, as a burst from a pipe does, wait in the
  // line and are not lost. Then the UART schedules its next service: the next
  // byte's due round when the line has one for it (while the far end goes on
  // sending, the round of the byte that fills the FIFO: a run a look), the
  // next round while the line has no room for a held byte, none otherwise (a
  // line event or a register access that frees the receiver schedules it
  // again).
  void Serve(SerialTime& time, bool lineEvent);
  // Serve on a clock of its own (a UART without the serial hardware): a round
  // after the last, at nowMs, as after a line event.
  void Tick(std::int64_t nowMs, bool lineEvent = true);
  // One character on the wire at 8N1, in bit-milliseconds (bits per second
  // times milliseconds).
  static constexpr std::int64_t kCharCost = 10 * 1000;
  // What a round of the serial hardware's time is worth: an eighth of a character.
  static constexpr std::int64_t kRoundCost = kCharCost / 8;
  // Character times that may pile up while the line has nothing or the FIFO
  // is full, beyond the FIFO's own: a 16550's FIFO worth.
  static constexpr std::int64_t kMaxBurstChars = kUartReceiveFifo;
  // The receive FIFO's depth: a byte on the 8250 and 16450.
  std::size_t ReceiveDepth() const { return chip_ == UartChip::k16550 ? kUartReceiveFifo : 1; }
  // Bytes received and not yet read.
  std::size_t ReceivedCount() const { return rxCount_; }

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
  // An MSR read samples the line, unless no event has come since the last
  // sample of a line whose signals change only with events, as the serial
  // hardware (which hears of them) wires it.
  void SampleForRead() {
    if (modemStale_ || !queue_ || !signalsOnEvents_) SampleModem();
  }
  // True when a held byte left.
  bool TransmitHeld() { return thrHeld_ && TransmitHeldByte(); }
  bool TransmitHeldByte();
  bool Receive(SerialTime& time);  // true when a byte came in
  bool SampleIfWatched();
  bool Connected() const { return line_ != nullptr && (mcr_ & kMcrDtr); }
  bool ReceiverFree() const { return Connected() && rxCount_ < ReceiveDepth(); }
  // The oldest byte received leaves the FIFO (it holds one).
  std::uint8_t TakeReceived();
  // Asks the queue for service at round (at once when it has passed).
  void WakeAt(std::int64_t round) {
    if (queue_) queue_->Schedule(slot_, round);
  }
  // The receiver is free: service when the next byte is due.
  void ScheduleReceive();

  UartChip chip_;
  IrqLine* irq_ = nullptr;
  Line* line_ = nullptr;
  ServiceQueue* queue_ = nullptr;
  int slot_ = 0;
  std::uint8_t rbr_ = 0;  // the last byte read: what reading an empty buffer gives
  std::array<std::uint8_t, kUartReceiveFifo> rxFifo_{};
  std::size_t rxFirst_ = 0;  // the oldest byte's place
  std::size_t rxCount_ = 0;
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
  // The receiver's time: the round and clock reading it last looked at, and
  // the bit-milliseconds that must still pass from then before it can take the
  // next byte (down to -(kMaxBurstChars + FIFO depth - 2) characters: overdue ones).
  std::int64_t lastRound_ = 0;
  std::int64_t lastMs_ = -1;
  std::int64_t rxWait_ = kCharCost;
  // The line had nothing the last time the receiver asked: its next event
  // says when to ask again.
  bool waitingForLine_ = false;
  bool modemStale_ = true;        // an event since the last sample
  bool signalsOnEvents_ = false;  // the line's Signals() change only with events
  // The last look took bytes and the line had more.
  bool streaming_ = false;
  std::int64_t ownRound_ = 0;  // Tick's rounds
};

}  // namespace varn
