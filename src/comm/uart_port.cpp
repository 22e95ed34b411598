// ComPort's built-in driver: the operations of the port interface over
// UartOpen .. UartClose, with the clear-to-send and carrier waits of a send.
#include <algorithm>

#include "comm/port_driver.h"
#include "platform/machine/machine.h"

namespace varn {

UartPortDriver::UartPortDriver(Machine& machine) : machine_(machine), uart_(machine) {}

std::uint8_t UartPortDriver::Register(UartRegister reg) {
  return machine_.In(static_cast<std::uint16_t>(uart_.port(port_).base + static_cast<std::uint16_t>(reg)));
}

bool UartPortDriver::Open(std::uint8_t port) {
  port_ = port;
  uart_.UartCloseAll();
  return uart_.UartOpen(port, inputRingSize_, outputRingSize_);
}

PortFailure UartPortDriver::OpenFailure() const { return {{uart_.OpenFailureText(port_)}, false}; }

void UartPortDriver::SetSpeed(std::int32_t bitsPerSecond) {
  uart_.UartSetLine(port_, bitsPerSecond, 8, 'N', 1);
}

bool UartPortDriver::WaitForTransmitter() {
  int passes = 0;
  while (!(Register(UartRegister::kModemStatus) & kMsrCts) ||
         !(Register(UartRegister::kLineStatus) & kLsrThre)) {
    if (!CarrierDetected()) return false;
    if (++passes > kSpinsBeforeIdle) machine_.Idle(1);
  }
  return true;
}

void UartPortDriver::SendByte(std::uint8_t byte) {
  if (!Valid() || !uart_.port(port_).open) return;
  if (WaitForTransmitter()) uart_.UartQueueByte(port_, byte);
}

void UartPortDriver::SendText(std::string_view bytes) {
  if (!Valid() || !uart_.port(port_).open) return;
  // The same waits as a byte's, once for each part the ring takes at a time.
  while (!bytes.empty()) {
    if (!WaitForTransmitter()) return;
    const std::size_t queued = uart_.UartQueueText(port_, bytes);
    if (queued == 0) return;
    bytes.remove_prefix(queued);
  }
}

bool UartPortDriver::ByteWaiting() {
  if (!Valid() || !uart_.port(port_).open) return false;
  // The ring is shared with the handler: look with the flag off, and let what
  // arrived meanwhile in as the flag comes back on.
  machine_.DisableInterrupts();
  const bool waiting = !(uart_.RingState(port_) & kInputEmpty);
  machine_.EnableInterrupts();
  return waiting;
}

std::uint8_t UartPortDriver::ReceiveByte() { return uart_.UartReadByte(port_); }

bool UartPortDriver::CarrierDetected() {
  // A port that is not open has no modem behind it.
  if (!Valid() || !uart_.port(port_).open) return false;
  return (Register(UartRegister::kModemStatus) & kMsrDcd) != 0;
}

void UartPortDriver::DrainOutput() {
  if (!Valid() || !uart_.port(port_).open) return;
  const UartPort& u = uart_.port(port_);
  std::uint16_t lastTail = u.outputTail;
  std::int64_t lastProgress = machine_.clock().MonotonicMs();
  machine_.EnableInterrupts();
  while (!(u.RingState & kOutputEmpty) || (Register(UartRegister::kInterruptEnable) & kIerThre)) {
    // Nobody is left to wait for once the carrier has gone.
    if (!CarrierDetected()) break;
    if (u.outputTail != lastTail) {
      lastTail = u.outputTail;
      lastProgress = machine_.clock().MonotonicMs();
    } else if (machine_.clock().MonotonicMs() - lastProgress >= kDrainStallMs) {
      break;
    }
    machine_.Delay(1);
  }
  machine_.Flush();  // and on through the host's line
}

void UartPortDriver::PurgeOutput() { uart_.UartPurge(port_, 'O'); }

void UartPortDriver::Close(std::uint8_t port) { uart_.UartClose(port); }

}  // namespace varn
