// The built-in interrupt-driven driver of the PC serial port: the port table,
// an input and an output ring per COM port, the interrupt handler that moves
// bytes between the UART and the rings, the divisor, and taking and giving back
// the interrupt line on the 8259A controllers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/serial_abi.h"

namespace varn {

class Machine;

// RingState bits.
inline constexpr std::uint8_t kInputEmpty = 0x01;
inline constexpr std::uint8_t kInputFull = 0x02;
inline constexpr std::uint8_t kOutputEmpty = 0x04;
inline constexpr std::uint8_t kOutputFull = 0x08;
inline constexpr std::uint8_t kInputOverrun = 0x10;

inline constexpr std::uint16_t kDefaultRingSize = 2048;

struct UartPort {
  bool open = false;
  std::uint16_t base = 0;
  std::uint8_t irq = 0;
  std::vector<std::uint8_t> InputRing;
  std::uint16_t inputSize = 0;
  std::uint16_t inputHead = 0;  // last position written by the handler
  std::uint16_t inputTail = 0;  // last position read
  std::vector<std::uint8_t> OutputRing;
  std::uint16_t outputSize = 0;
  std::uint16_t outputHead = 0;  // last position written by the program
  std::uint16_t outputTail = 0;  // last position sent
  std::uint8_t RingState = kInputEmpty | kOutputEmpty;
};

class UartDriver {
 public:
  // Values written to the UART.
  // Received data, line status and modem status; the transmitter interrupt
  // stays off until output is queued.
  static constexpr std::uint8_t kOpenIer = kIerReceivedData | kIerLineStatus | kIerModemStatus;
  // OUT2 lets the UART's interrupt reach the controller.
  static constexpr std::uint8_t kOpenMcr = kMcrDtr | kMcrRts | kMcrOut2;
  static constexpr std::int32_t kMinBps = 300;
  static constexpr std::int32_t kMaxBps = kUartBaseRate;  // divisor 1

  // A UART that reports an IIR value the handler does not act on (a 16550 with
  // its FIFO left on by an earlier program, or something that is no UART) gets
  // its FIFO switched off; one that still does so after this many readings in
  // one entry is passed over until the next interrupt.
  static constexpr int kMaxUnknownIdsPerEntry = 4;

  explicit UartDriver(Machine& machine);

  void SetPortTable(const PortTable& table) { table_ = table; }

  // Why the last UartOpen failed.
  enum class OpenFailure { kNone, kNoSuchPort, kAlreadyOpen, kNoVector, kNoRing, kNoUart };

  bool UartOpen(int p, std::uint16_t inputSize, std::uint16_t outputSize);
  void UartSetLine(int p, std::int32_t bps, int dataBits, char parity, int stopBits);
  void UartQueueByte(int p, std::uint8_t byte);
  // Queues as much of bytes as the output ring has room for (waiting, as
  // UartQueueByte does, while it is full) under one interrupt-off bracket;
  // gives the count queued, 0 when the carrier went during the wait.
  std::size_t UartQueueText(int p, std::string_view bytes);
  std::uint8_t UartReadByte(int p);
  void UartPurge(int p, char which);
  void UartClose(int p);
  void UartCloseAll();
  void UartInterruptHandler();

  // The rounding of 115200 / bps after clamping, and the LCR value.
  static std::uint16_t Divisor(std::int32_t bps);
  static std::uint8_t LineControl(int dataBits, char parity, int stopBits);

  const UartPort& port(int p) const { return ports_[static_cast<std::size_t>(p - 1)]; }
  std::uint8_t RingState(int p) const { return port(p).RingState; }
  bool secondaryController() const { return secondaryController_; }
  std::uint8_t savedIer() const { return savedIer_; }
  long handlerEntries() const { return handlerEntries_; }
  OpenFailure openFailure() const { return openFailure_; }
  // The last failure as the door log gives it, naming the port, base and IRQ.
  std::string OpenFailureText(int p) const;

 private:
  static bool Valid(int p) { return p >= 1 && p <= kComPorts; }
  UartPort& At(int p) { return ports_[static_cast<std::size_t>(p - 1)]; }
  std::uint8_t In(const UartPort& u, UartRegister reg);
  void Out(const UartPort& u, UartRegister reg, std::uint8_t value);
  std::uint8_t ClearPending(const UartPort& u);  // MSR, LSR, RBR, IIR; gives the IIR read
  void RearmTransmitter(const UartPort& u);
  void ServeCondition(UartPort& u, std::uint8_t iir);

  Machine& machine_;
  PortTable table_{};
  std::array<UartPort, kComPorts> ports_{};
  std::uint8_t savedIer_ = 0;
  std::array<InterruptHandler, kIrqCount> previousHandler_{};
  bool secondaryController_ = false;
  long handlerEntries_ = 0;
  OpenFailure openFailure_ = OpenFailure::kNone;
};

}  // namespace varn
