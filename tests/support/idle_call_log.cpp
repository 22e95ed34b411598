/*
 * Puts a recording handler in front of three interrupt vectors. At each interrupt the handler
 * classifies the registers, logs a recognised call, runs onCall, then passes the registers on to
 * the handler found at hooking time, so the services must be installed first.
 */
#include "support/idle_call_log.h"

#include <algorithm>
#include <optional>

#include "platform/devices/cpu.h"
#include "platform/dos/dos_abi.h"
#include "platform/machine/machine.h"

namespace varn {

int IdleCallLog::Count(IdleCall call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::shared_ptr<IdleCallLog> RecordIdleCalls(Machine& machine) {
  auto log = std::make_shared<IdleCallLog>();
  VectorTable& v = machine.vectors();
  auto hook = [&v, log](std::uint8_t vector, auto classify) {
    // Fetched before Set replaces it: read afterwards, previous would be the hook itself, calling
    // itself without end. An empty one ends the chain.
    InterruptHandler previous = v.Get(vector);
    v.Set(vector, [log, previous, classify](Registers& regs) {
      if (auto call = classify(regs)) {
        log->calls.push_back(*call);
        if (log->onCall) log->onCall(*call);
      }
      if (previous) previous(regs);
    });
  };
  hook(kDosIdleInt, [](const Registers&) -> std::optional<IdleCall> { return IdleCall::kDosIdle; });
  hook(kMultiplexInt, [](const Registers& r) -> std::optional<IdleCall> {
    if (r.ax == kReleaseTimeSlice) return IdleCall::kReleaseTimeSlice;
    return std::nullopt;
  });
  hook(kSystemInt, [](const Registers& r) -> std::optional<IdleCall> {
    if (r.ax == kDvBeginCritical) return IdleCall::kDesqviewBegin;
    if (r.ax == kDvPause) return IdleCall::kDesqviewPause;
    if (r.ax == kDvEndCritical) return IdleCall::kDesqviewEnd;
    return std::nullopt;
  });
  return log;
}

}  // namespace varn
