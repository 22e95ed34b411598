// The PC's serial side as one unit: the I/O bus, the two interrupt
// controllers, four UARTs at the standard addresses and lines, and the resident
// INT 14h drivers; and how the caller's line is wired to all of them. Time for
// the UARTs is counted in rounds, one each call into the machine; each UART
// says in which round it next needs service, and a line event serves them all.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "platform/devices/clock.h"
#include "platform/devices/cpu.h"
#include "platform/devices/int14_digi.h"
#include "platform/devices/int14_fossil.h"
#include "platform/devices/io_bus.h"
#include "platform/devices/line.h"
#include "platform/devices/pic.h"
#include "platform/devices/serial_abi.h"
#include "platform/devices/uart.h"

namespace varn {

struct MachineSettings;

// Which resident driver answers INT 14h when both are loaded: the one the
// program last spoke to in a way only it understands (1Bh or 04h for the
// FOSSIL, 06h AL=FFh for the DigiBoard), as a chained pair would sort it out.
enum class Int14Owner { kNone, kFossil, kDigi };

class SerialHardware : private ServiceQueue, private LineListener {
 public:
  static constexpr int kUarts = kComPorts;
  // What INT 14h gives for a function no resident driver has: the BIOS's
  // serial service knows none beyond its own four.
  static constexpr std::uint16_t kUnsupported = 0xFFFF;
  // A handler that keeps re-raising its own line cannot hold the machine: one
  // service round delivers at most this many interrupts.
  static constexpr int kMaxDeliveriesPerRound = 64;
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  // Hands an acknowledged vector to the processor (the handler runs there).
  using DeliverCall = std::function<void(std::uint8_t vector)>;

  SerialHardware(VectorTable& vectors, Clock& clock, DeliverCall deliver);
  ~SerialHardware();

  // The resident INT 14h drivers the settings ask for (either may be null).
  void InstallResident(std::unique_ptr<FossilDriver> fossil, std::unique_ptr<DigiDriver> digi);

  IoBus& bus() { return bus_; }
  InterruptControllers& pics() { return pics_; }
  Uart& uart(int index) { return *uarts_[static_cast<std::size_t>(index)]; }
  FossilDriver* fossil() { return fossil_.get(); }
  DigiDriver* digi() { return digi_.get(); }
  Int14Owner int14Owner() const { return owner_; }

  // The caller's line on every UART and both drivers; null disconnects.
  void AttachLine(Line* line);
  Line* line() const { return line_; }

  // Moves a UART elsewhere (a board jumpered to another address or line).
  void RemapUart(int index, std::uint16_t base, int irq);
  // The caller's card jumpered to where the node's control file says COM n
  // is: the UART of COM n moves to that base and IRQ. False (nothing moved)
  // for a COM number outside 1-4, an IRQ past 15, or a base whose registers
  // would cover the interrupt controllers' ports.
  bool PlaceCallerUart(int comNumber, std::uint16_t base, int irq);

  // Called at every call the program makes into the machine: a round of the
  // serial hardware's time. The UARTs whose next event has come are served
  // (see Uart::Serve); then every deliverable interrupt. Most rounds have
  // nothing due: they cost a count and two comparisons.
  void Service() {
    if (Due()) ServeRound();
  }
  // No UART has an event to come and no interrupt waits: nothing changes
  // before the far end of a line does something.
  bool Quiet() const { return nextRound_ == kNever && !pics_.AnyRequest(); }
  // The round's count and test: whether ServeRound has anything to do.
  bool Due() { return ++round_ >= nextRound_ || pics_.AnyRequest(); }
  void ServeRound();
  std::int64_t round() const { return round_; }

 private:
  void Int14(Registers& regs);
  // ServiceQueue: UART slot's next event is due at round.
  void Schedule(int slot, std::int64_t round) override;
  std::int64_t Round() const override { return round_; }
  std::int64_t NowMs() override { return clock_.MonotonicMs(); }
  // LineListener: the far end did something: every UART looks at the line.
  void LineEvent() override;

  Clock& clock_;
  DeliverCall deliver_;
  IoBus bus_;
  InterruptControllers pics_;
  std::array<std::unique_ptr<Uart>, kUarts> uarts_;
  std::unique_ptr<FossilDriver> fossil_;
  std::unique_ptr<DigiDriver> digi_;
  Int14Owner owner_ = Int14Owner::kNone;
  Line* line_ = nullptr;
  // The event queue: each UART's next due round, the earliest of them, and
  // whether a line event came since the last service.
  std::int64_t round_ = 0;
  std::array<std::int64_t, kUarts> dueRound_{};
  std::int64_t nextRound_ = 0;
  bool lineEvent_ = true;
};

}  // namespace varn
