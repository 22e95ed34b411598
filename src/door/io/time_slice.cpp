/*
 * Yields the processor by software interrupts picked from the kind found at construction; under
 * DESQview, Give does nothing until Settle has recorded an answer.
 */
#include "door/io/time_slice.h"

#include <cstdint>

#include "platform/devices/cpu.h"
#include "platform/dos/dos_abi.h"
#include "platform/machine/machine.h"

namespace varn {

TimeSlice::TimeSlice(Machine& machine) : machine_(machine), kind_(DetectMultitasker(machine)) {}

void TimeSlice::Settle(bool networkTimeSlice) {
  desqviewAnswered_ = DesqviewPresent(machine_);
  // One-way: after this downgrade, a later Settle(true) does not bring kDos5Network back.
  if (!networkTimeSlice && kind_ == MultitaskerKind::kDos5Network) kind_ = MultitaskerKind::kDos5;
}

void TimeSlice::Give() {
  Registers regs;
  auto call = [&](std::uint8_t vector, std::uint16_t ax) {
    // Cleared before every call, so registers returned by one interrupt never leak into the next.
    regs = Registers{};
    regs.ax = ax;
    machine_.Int(vector, regs);
  };
  switch (kind_) {
    case MultitaskerKind::kNone:
    case MultitaskerKind::kDos5:
      call(kDosIdleInt, 0);
      break;
    case MultitaskerKind::kDesqview:
      // Without an answer this kind makes no call at all, not even the DOS idle interrupt.
      if (desqviewAnswered_) {
        call(kSystemInt, kDvBeginCritical);
        call(kSystemInt, kDvPause);
        call(kSystemInt, kDvEndCritical);
      }
      break;
    case MultitaskerKind::kWindows:
    case MultitaskerKind::kWindowsNt:
    case MultitaskerKind::kDos5Network:
      call(kMultiplexInt, kReleaseTimeSlice);
      break;
    case MultitaskerKind::kOs2:
      call(kMultiplexInt, kReleaseTimeSlice);
      call(kDosIdleInt, 0);
      break;
  }
}

}  // namespace varn
