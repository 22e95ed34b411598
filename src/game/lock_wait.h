// A wait for a byte-range lock on a file the nodes share (PLAYER.DAT's record,
// VARN.LCK's daily-files byte): tried without blocking every kRetryMs on the
// machine's clock, with the caller watched between the tries, and given up
// after a bound.
//
// Why tries and not one blocking fcntl: a blocking lock wait sees neither a
// caller who hangs up (a pipe or socket sends no signal) nor a termination
// request it must act on (the program's own ending has to run, not the
// kernel's), and it has no time-out of its own. Short tries on the machine's
// delay keep the one thread in charge: the delay serves the caller's line and
// the end-of-run request as every other wait of the door does, the watch sees
// the carrier, and the bound is a clock reading. The cost is a lock system
// call every kRetryMs while another node holds the range for a moment, and no
// queueing behind other waiters, which no holder of these ranges needs (they
// are held for one read and one write).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/files.h"

namespace varn {

class Machine;

class LockWaiter {
 public:
  // As long as a caller who stops reading is waited for.
  static constexpr int kDefaultBoundMs = 30000;
  // A hang-up or an end-of-run request is acted on within this (and the
  // delay's own look at the line).
  static constexpr int kRetryMs = 50;

  // watch runs between the tries: it ends the program when the caller has
  // gone (the door's carrier-lost ending). The machine's delay acts on an
  // end-of-run request by itself.
  explicit LockWaiter(Machine& machine, std::function<void()> watch = {});

  void SetBoundMs(int ms) { boundMs_ = ms < 0 ? 0 : ms; }
  int BoundMs() const { return boundMs_; }

  // Takes the write lock on bytes [offset, offset + length) of file, which
  // messages call name: kHeld, or kFailed for a file system that has no locks
  // (the caller then goes on unlocked). Not had within the bound: a run-time
  // error naming the file, the range and who holds it.
  LockResult Take(File& file, std::string_view name, std::int64_t offset, std::int64_t length);

  // "bytes 472 to 707", as messages name a range.
  static std::string RangeText(std::int64_t offset, std::int64_t length);

 private:
  Machine& machine_;
  std::function<void()> watch_;
  int boundMs_ = kDefaultBoundMs;
};

}  // namespace varn
