// What ComPort asks of whichever driver serves the run, and the built-in
// driver's class; the resident drivers' are in fossil_port.h and digi_port.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/uart_driver.h"
#include "platform/devices/cpu.h"
#include "platform/devices/serial_abi.h"

namespace varn {

class Machine;

// The longest identification text a select operation gives.
inline constexpr std::size_t kMaxDriverText = 255;

// A send that waits for the line spins this many passes before it starts
// giving the processor away between tests.
inline constexpr int kSpinsBeforeIdle = 64;

// Why a port did not open, as the sysop learns it: lines for the door log,
// shown on the local screen as well unless the driver keeps them to the log.
struct PortFailure {
  std::vector<std::string> lines;
  bool onScreen = true;
};

class PortDriver {
 public:
  virtual ~PortDriver() = default;
  // Made the driver of the run: its identification for the local screen.
  virtual std::string Select() = 0;
  // PortReady.
  virtual bool Open(std::uint8_t port) = 0;
  virtual void SetSpeed(std::int32_t bitsPerSecond) = 0;
  virtual void SendByte(std::uint8_t byte) = 0;
  // The bytes in order, each on its way or dropped as SendByte would drop it.
  virtual void SendText(std::string_view bytes) = 0;
  virtual bool ByteWaiting() = 0;
  virtual std::uint8_t ReceiveByte() = 0;
  virtual bool CarrierDetected() = 0;
  virtual void DrainOutput() = 0;
  virtual void PurgeOutput() = 0;
  virtual void Close(std::uint8_t port) = 0;
  // Why the last Open failed.
  virtual PortFailure OpenFailure() const = 0;
};

// The built-in driver: UartOpen .. UartClose on the current port.
class UartPortDriver final : public PortDriver {
 public:
  // DrainOutput gives up when no queued byte has left the ring for this long
  // (machine clock): an interrupt line that never fires cannot hold the program.
  static constexpr int kDrainStallMs = 5000;

  explicit UartPortDriver(Machine& machine);

  // Nothing to identify: the driver is the program's own.
  std::string Select() override { return {}; }
  bool Open(std::uint8_t port) override;
  void SetSpeed(std::int32_t bitsPerSecond) override;
  void SendByte(std::uint8_t byte) override;
  void SendText(std::string_view bytes) override;
  bool ByteWaiting() override;
  std::uint8_t ReceiveByte() override;
  bool CarrierDetected() override;
  void DrainOutput() override;
  void PurgeOutput() override;
  void Close(std::uint8_t port) override;
  // The door log alone learns why: the screen stays as it always was.
  PortFailure OpenFailure() const override;

  void SetPortTable(const PortTable& table) { uart_.SetPortTable(table); }
  // For tests: the rings under the port operations.
  UartDriver& uart() { return uart_; }

 private:
  bool Valid() const { return port_ >= 1 && port_ <= kComPorts; }
  std::uint8_t Register(UartRegister reg);
  // Waits for clear-to-send and an empty holding register; false when the
  // carrier went first.
  bool WaitForTransmitter();

  Machine& machine_;
  UartDriver uart_;
  int port_ = 1;
  std::uint16_t inputRingSize_ = kDefaultRingSize;
  std::uint16_t outputRingSize_ = kDefaultRingSize;
};

}  // namespace varn
