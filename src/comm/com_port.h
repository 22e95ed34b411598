// The program's one serial-port interface: every byte to and from the caller
// goes through it, served by the built-in UART driver, a resident FOSSIL driver
// or a resident DigiBoard driver (both through INT 14h), whichever was selected.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/port_driver.h"
#include "platform/serial_abi.h"

namespace varn {

class Machine;

class ComPort {
 public:
  explicit ComPort(Machine& machine);

  void GetPortTable(std::array<std::uint16_t, kComPorts>& base,
                    std::array<std::uint8_t, kComPorts>& irq) const;
  PortTable GetPortTable() const { return kStandardPortTable; }
  void SetPortTable(const std::array<std::uint16_t, kComPorts>& base,
                    const std::array<std::uint8_t, kComPorts>& irq);
  void SetPortTable(const PortTable& table);

  std::string SelectFossilDriver();
  std::string SelectDigiDriver();
  void SelectUartDriver();
  void OpenPort(std::uint8_t port);
  void SetSpeed(std::int32_t bitsPerSecond) { driver_->SetSpeed(bitsPerSecond); }
  void SendByte(std::uint8_t byte) { driver_->SendByte(byte); }
  // A text in one call: each driver moves it in blocks where it can.
  void SendText(std::string_view bytes) { driver_->SendText(bytes); }
  bool ByteWaiting() { return driver_->ByteWaiting(); }
  std::uint8_t ReceiveByte() { return driver_->ReceiveByte(); }
  bool CarrierDetected() { return driver_->CarrierDetected(); }
  void DrainOutput() { driver_->DrainOutput(); }
  void PurgeOutput() { driver_->PurgeOutput(); }
  void ClosePort(std::uint8_t port) { driver_->Close(port); }

  bool PortReady() const { return portReady_; }
  // Why the last OpenPort failed, for the door log (empty: nothing to add).
  std::string OpenFailure() const { return portReady_ ? std::string() : driver_->OpenFailure(); }
  // XFOSSIL: the FOSSIL driver as the BBS left it.
  void SetExtendedFossil(bool on) { fossil_.SetExtended(on); }
  bool ExtendedFossil() const { return fossil_.extended(); }

  DriverKind driverKind() const { return driver_->Kind(); }
  std::uint8_t currentPort() const { return currentPort_; }
  std::uint16_t fossilPortIndex() const { return fossil_.portIndex(); }
  std::uint16_t digiPortIndex() const { return digi_.portIndex(); }
  bool BnuFossil() const { return fossil_.bnu(); }
  bool digiTransmitterReady() const { return digi_.transmitterReady(); }
  const PortTable& portTable() const { return portTable_; }
  UartDriver& uart() { return uart_.uart(); }

 private:
  UartPortDriver uart_;
  FossilPortDriver fossil_;
  DigiPortDriver digi_;
  PortDriver* driver_ = &uart_;
  std::uint8_t currentPort_ = 1;
  bool portReady_ = false;
  PortTable portTable_{};
};

}  // namespace varn
