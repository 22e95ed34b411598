// The program's one serial-port interface: every byte to and from the caller
// goes through it, served by the built-in UART driver, a resident FOSSIL driver
// or a resident DigiBoard driver (both through INT 14h), whichever was selected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "comm/digi_port.h"
#include "comm/driver_kind.h"
#include "comm/fossil_port.h"
#include "comm/port_driver.h"
#include "platform/devices/serial_abi.h"

namespace varn {

class Machine;

class ComPort {
 public:
  explicit ComPort(Machine& machine);

  // The PC's standard table, which the control file's PORT1..PORT4 lines amend.
  PortTable GetPortTable() const { return kStandardPortTable; }
  void SetPortTable(const PortTable& table) { uart_.SetPortTable(table); }

  // Makes `kind` serve every operation from here on; gives the driver's
  // identification for the local screen (empty for the built-in driver).
  std::string SelectDriver(DriverKind kind);
  void OpenPort(std::uint8_t port) { portReady_ = driver_->Open(port); }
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
  // Why the last OpenPort failed, in the selected driver's words (no lines
  // when it did not fail).
  PortFailure OpenFailure() const { return portReady_ ? PortFailure{} : driver_->OpenFailure(); }

 private:
  UartPortDriver uart_;
  FossilPortDriver fossil_;
  DigiPortDriver digi_;
  PortDriver* driver_ = &uart_;
  bool portReady_ = false;
};

}  // namespace varn
