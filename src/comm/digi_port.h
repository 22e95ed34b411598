// ComPort's DigiBoard driver: a resident DigiBoard driver through INT 14h,
// with its transmitter-ready flag between sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/int14_port.h"
#include "platform/devices/serial_abi.h"

namespace varn {

class DigiPortDriver final : public Int14PortDriver {
 public:
  static constexpr std::size_t kMaxName = 7;

  explicit DigiPortDriver(Machine& machine)
      : Int14PortDriver(machine, static_cast<std::uint8_t>(DigiFunction::kWriteString), OffsetRegister::kBx) {
  }

  // Name, version, board and number.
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
  Registers Call(DigiFunction function, std::uint8_t al = 0) {
    return CallPort(static_cast<std::uint8_t>(function), al);
  }
  // Waits for the transmitter-ready bit; false when the carrier went first.
  bool WaitForRoom() override;
  // What the board did not take waits for its transmitter to be ready again.
  std::size_t ShortBlock(std::uint16_t taken, std::string_view rest) override;

  bool transmitterReady_ = false;
};

}  // namespace varn
