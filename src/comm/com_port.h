// The program's one serial-port interface: every byte to and from the caller
// goes through it, served by the built-in UART driver, a resident FOSSIL driver
// or a resident DigiBoard driver (both through INT 14h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "comm/port_table.h"
#include "comm/uart_driver.h"

namespace varn {

class Machine;

enum class DriverKind { Fossil, Uart, Digi };

class ComPort {
 public:
  static constexpr std::uint8_t kSerialInt = 0x14;
  static constexpr std::size_t kMaxFossilIdent = 61;
  static constexpr std::size_t kMaxDigiName = 7;
  static constexpr std::size_t kMaxText = 255;
  // Where the program keeps the FOSSIL information record it asks for.
  static constexpr std::uint16_t kInfoRecordSegment = 0x2000;
  static constexpr std::uint16_t kInfoRecordOffset = 0x0100;
  static constexpr std::uint16_t kInfoRecordSize = 19;
  // DrainOutput gives up when no queued byte has left the ring for this long
  // (machine clock): an interrupt line that never fires cannot hold the program.
  static constexpr int kDrainStallMs = 5000;
  // A send that waits for clear-to-send spins this many passes before it
  // starts giving the processor away between tests.
  static constexpr int kSpinsBeforeIdle = 64;

  explicit ComPort(Machine& machine);

  void GetPortTable(std::array<std::uint16_t, 4>& base, std::array<std::uint8_t, 4>& irq) const;
  PortTable GetPortTable() const { return kStandardPortTable; }
  void SetPortTable(const std::array<std::uint16_t, 4>& base, const std::array<std::uint8_t, 4>& irq);
  void SetPortTable(const PortTable& table);

  std::string SelectFossilDriver();
  std::string SelectDigiDriver();
  void SelectUartDriver();
  void OpenPort(std::uint8_t port);
  void SetSpeed(std::int32_t bitsPerSecond);
  void SendByte(std::uint8_t byte);
  bool ByteWaiting();
  std::uint8_t ReceiveByte();
  bool CarrierDetected();
  void DrainOutput();
  void PurgeOutput();
  void ClosePort(std::uint8_t port);

  bool PortReady() const { return portReady_; }
  // XFOSSIL: the FOSSIL driver as the BBS left it.
  void SetExtendedFossil(bool on) { extendedFossil_ = on; }
  bool ExtendedFossil() const { return extendedFossil_; }

  DriverKind driverKind() const { return driverKind_; }
  std::uint8_t currentPort() const { return currentPort_; }
  std::uint16_t fossilPortIndex() const { return fossilPortIndex_; }
  std::uint16_t digiPortIndex() const { return digiPortIndex_; }
  bool BnuFossil() const { return bnuFossil_; }
  bool digiTransmitterReady() const { return digiTransmitterReady_; }
  const PortTable& portTable() const { return portTable_; }
  UartDriver& uart() { return uart_; }

 private:
  Registers Int14(std::uint8_t ah, std::uint8_t al, std::uint16_t dx);
  Registers Fossil(std::uint8_t function, std::uint8_t al = 0) {
    return Int14(function, al, fossilPortIndex_);
  }
  Registers Digi(std::uint8_t function, std::uint8_t al = 0) { return Int14(function, al, digiPortIndex_); }
  std::uint8_t UartRegister(int offset);

  Machine& machine_;
  UartDriver uart_;
  DriverKind driverKind_ = DriverKind::Uart;
  std::uint8_t currentPort_ = 1;
  std::uint16_t fossilPortIndex_ = 0;
  std::uint16_t digiPortIndex_ = 0;
  bool bnuFossil_ = false;
  bool portReady_ = false;
  bool digiTransmitterReady_ = false;
  bool extendedFossil_ = false;
  std::uint16_t inputRingSize_ = kDefaultRingSize;
  std::uint16_t outputRingSize_ = kDefaultRingSize;
  PortTable portTable_{};
};

}  // namespace varn
