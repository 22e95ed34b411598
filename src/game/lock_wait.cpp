/*
 * Takes a byte-range lock by repeated non-blocking tries, with the caller watched and the
 * machine's delay run between them, until the lock is had, fails outright, or the bound passes and
 * a run-time error describes the holder.
 */
#include "game/lock_wait.h"

#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "platform/text/numbers.h"

namespace varn {

LockWaiter::LockWaiter(Machine& machine, std::function<void()> watch)
    : machine_(machine), watch_(std::move(watch)) {}

std::string LockWaiter::RangeText(std::int64_t offset, std::int64_t length) {
  if (length == 1) return "byte " + DecimalText(offset);
  return "bytes " + DecimalText(offset) + " to " + DecimalText(offset + length - 1);
}

LockResult LockWaiter::Take(File& file, std::string_view name, std::int64_t offset, std::int64_t length) {
  Clock& clock = machine_.clock();
  const std::int64_t start = clock.MonotonicMs();
  for (;;) {
    const LockResult result = file.Lock(offset, length, LockWait::kNoWait);
    if (result != LockResult::kBusy) return result;
    // Checked after a try, so even a bound of 0 ms gets one try before giving up.
    if (clock.MonotonicMs() - start >= boundMs_) break;
    if (watch_) watch_();
    machine_.Delay(kRetryMs);
  }
  const std::int64_t holder = file.LockHolder(offset, length);
  std::string who = "another open file of it (the system does not say whose)";
  if (holder > 0) who = "process " + DecimalText(holder);
  // Freed between the last try and the question: still a wait that ran out.
  if (holder == 0) who = "another holder that has just let go";
  // The bound is shown in seconds cut to tenths, not rounded: 30000 gives 30.0 and 1250 gives 1.2.
  RaiseRuntimeError(std::string(name), RangeText(offset, length) + " still locked after " +
                                           DecimalText(boundMs_ / 1000) + "." +
                                           DecimalText(boundMs_ % 1000 / 100) + " s, held by " + who);
}

}  // namespace varn
