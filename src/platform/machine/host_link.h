// What the machine asks of the host it runs on: push output out, take input in,
// and wait for input while the program idles. Tests run without one.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace varn {

// What an idling program has next to do, on the machine clock's monotonic
// milliseconds (on the host the very clock the host sleeps by): the host may
// sleep until input comes or until then, no longer.
struct IdleState {
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  // The program sits in a key wait with nothing to do before a key or the
  // times below. Outside one, an idle call is a pause in work that goes on (a
  // timed wait, the end of the start-up) and takes input without blocking.
  bool waitingForKey = false;
  // The program must look again whoever watches (its time limit may run out).
  std::int64_t actAtMs = kNever;
  // The local console changes (the status line's clock): this matters only
  // while someone sees the console.
  std::int64_t consoleChangesAtMs = kNever;
};

class HostLink {
 public:
  // How long a host that cannot tell what the program waits for waits at most.
  static constexpr int kDefaultWaitMs = 10;

  virtual ~HostLink() = default;
  // Push every pending output (caller's line, sysop's screen) to the host.
  virtual void Flush() = 0;
  // Take what input has arrived, without waiting; cheap enough to call per poll
  // (the host throttles its system calls).
  virtual void Poll() = 0;
  // Flush, then wait up to maxMs for input from any side, then take it.
  virtual void Wait(int maxMs) = 0;
  // A plain line of the local console (start-up messages and the like), for the
  // BBS's door log when no terminal shows the console.
  virtual void LogLine(std::string_view line) = 0;
  // A line that says why the run could not start (a file not found, with the
  // path looked for): a door-log line that the sysop must see even where plain
  // log lines are not written, once it is safe to write it (see HostSession).
  virtual void LogFailureLine(std::string_view line) { LogLine(line); }
  // An idle call of the program: flush, then wait for input as long as the
  // state allows, then take it.
  virtual void Idle(const IdleState& state) {
    (void)state;
    Wait(kDefaultWaitMs);
  }
  // True while a Poll() now would not look for input (it looked a moment
  // ago), so that nothing new can arrive from the host before the program's
  // next idle call or a later look. A host that cannot tell says false.
  virtual bool LookedJustNow() { return false; }
  // Take the input that has arrived now, unthrottled (after a delay, so what
  // came meanwhile is there at the program's next look).
  virtual void TakeInput() { Poll(); }
};

}  // namespace varn
