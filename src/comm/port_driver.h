// What ComPort asks of whichever driver serves the run: one class a driver,
// each in its own file (uart_port.cpp, fossil_port.cpp, digi_port.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "comm/uart_driver.h"
#include "platform/cpu.h"
#include "platform/serial_abi.h"

namespace varn {

class Machine;

enum class DriverKind { Fossil, Uart, Digi };

// Where the program keeps what it hands a resident driver by far pointer: the
// FOSSIL information record and the block a block write sends from.
struct ProgramBuffers {
  static constexpr std::uint16_t kSegment = 0x2000;
  static constexpr std::uint16_t kInfoRecordOffset = 0x0100;
  static constexpr std::uint16_t kBlockOffset = 0x0200;
  // The most one block call hands over: a picture still stops within one.
  static constexpr std::uint16_t kBlockSize = 1024;
};

// The longest identification text a select operation gives.
inline constexpr std::size_t kMaxDriverText = 255;

// A send that waits for the line spins this many passes before it starts
// giving the processor away between tests.
inline constexpr int kSpinsBeforeIdle = 64;

class PortDriver {
 public:
  virtual ~PortDriver() = default;
  virtual DriverKind Kind() const = 0;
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
  // Why the last Open failed, for the door log; empty when the driver's own
  // message says it all.
  virtual std::string OpenFailure() const { return {}; }
};

// The built-in driver: UartOpen .. UartClose on the current port.
class UartPortDriver final : public PortDriver {
 public:
  // DrainOutput gives up when no queued byte has left the ring for this long
  // (machine clock): an interrupt line that never fires cannot hold the program.
  static constexpr int kDrainStallMs = 5000;

  explicit UartPortDriver(Machine& machine);

  DriverKind Kind() const override { return DriverKind::Uart; }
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
  std::string OpenFailure() const override;

  void SetPortTable(const PortTable& table) { uart_.SetPortTable(table); }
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

// A resident FOSSIL driver through INT 14h (FSC-0015).
class FossilPortDriver final : public PortDriver {
 public:
  static constexpr std::size_t kMaxIdentification = 61;

  explicit FossilPortDriver(Machine& machine) : machine_(machine) {}

  // SelectFossilDriver's identification text; sets BnuFossil.
  std::string Select();
  // XFOSSIL: the driver as the BBS left it.
  void SetExtended(bool on) { extended_ = on; }
  bool extended() const { return extended_; }
  bool bnu() const { return bnu_; }
  std::uint16_t portIndex() const { return portIndex_; }

  DriverKind Kind() const override { return DriverKind::Fossil; }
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

 private:
  Registers Call(FossilFunction function, std::uint8_t al = 0);

  Machine& machine_;
  std::uint16_t portIndex_ = 0;
  bool bnu_ = false;
  bool extended_ = false;
};

// A resident DigiBoard driver through INT 14h.
class DigiPortDriver final : public PortDriver {
 public:
  static constexpr std::size_t kMaxName = 7;

  explicit DigiPortDriver(Machine& machine) : machine_(machine) {}

  // SelectDigiDriver's text: name, version, board and number.
  std::string Select();
  std::uint16_t portIndex() const { return portIndex_; }
  bool transmitterReady() const { return transmitterReady_; }

  DriverKind Kind() const override { return DriverKind::Digi; }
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

 private:
  Registers Call(DigiFunction function, std::uint8_t al = 0);
  // Waits for the transmitter-ready bit; false when the carrier went first.
  bool WaitForTransmitter();

  Machine& machine_;
  std::uint16_t portIndex_ = 0;
  bool transmitterReady_ = false;
};

// INT 14h with AH, AL and DX set as the driver functions take them.
Registers CallInt14(Machine& machine, std::uint8_t ah, std::uint8_t al, std::uint16_t dx);
// Copies up to one block of bytes to ProgramBuffers' block; gives the count.
std::uint16_t StageBlock(Machine& machine, std::string_view bytes);

}  // namespace varn
