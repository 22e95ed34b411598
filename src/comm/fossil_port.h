// ComPort's FOSSIL driver: a resident FOSSIL driver through INT 14h (FSC-0015).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/int14_port.h"
#include "platform/devices/serial_abi.h"

namespace varn {

class FossilPortDriver final : public Int14PortDriver {
 public:
  static constexpr std::size_t kMaxIdentification = 61;

  explicit FossilPortDriver(Machine& machine)
      : Int14PortDriver(machine, static_cast<std::uint8_t>(FossilFunction::kWriteBlock),
                        OffsetRegister::kDi) {}

  // XFOSSIL: the driver as the BBS left it, neither initialised, set to a
  // speed nor released.
  void SetAsLeft(bool on) { asLeft_ = on; }

  // The identification text; a BNU driver's takes BNU's rate codes.
  std::string Select() override;
  bool Open(std::uint8_t port) override;
  void SetSpeed(std::int32_t bitsPerSecond) override;
  void SendByte(std::uint8_t byte) override;
  bool ByteWaiting() override;
  std::uint8_t ReceiveByte() override;
  bool CarrierDetected() override;
  void DrainOutput() override;
  void PurgeOutput() override;
  void Close(std::uint8_t port) override;
  PortFailure OpenFailure() const override;

 private:
  Registers Call(FossilFunction function, std::uint8_t al = 0) {
    return CallPort(static_cast<std::uint8_t>(function), al);
  }
  // No room at all: the transmit call waits, as the driver does, for room or
  // a lost carrier.
  std::size_t ShortBlock(std::uint16_t taken, std::string_view rest) override;

  bool bnu_ = false;  // set by Select, never cleared
  bool asLeft_ = false;
};

}  // namespace varn
