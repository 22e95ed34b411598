// The machine's HostLink on Linux: a set of endpoints (the sysop's terminal, the
// caller's line, sysop-view watchers) that are flushed together and waited on
// together with one poll(), so an idle node sleeps in the kernel.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/session/sys.h"
#include "platform/host/session/wall_clock.h"
#include "platform/machine/host_link.h"

namespace varn::host {

class HostEndpoint {
 public:
  virtual ~HostEndpoint() = default;
  // Push pending output to the host.
  virtual void Flush() {}
  // The descriptor to wait on for input, or -1.
  virtual int PollFd() const { return -1; }
  virtual short PollEvents() const { return POLLIN; }
  // poll() reported revents on PollFd(): take the input without blocking.
  virtual void OnReady(short revents) { (void)revents; }
  // Time-based work (a lone ESC's wait, say), run at every poll round.
  virtual void Tick() {}
  // When Tick next has work, on the monotonic clock (IdleState::kNever: none),
  // so an idle wait wakes for it.
  virtual std::int64_t WakeAtMs() const { return IdleState::kNever; }
  // A person sees the machine's console through this endpoint, so the idle
  // wait wakes for the console's changes too.
  virtual bool ShowsConsole() const { return false; }
  // The session's poll round looked at PollFd() at nowMs (monotonic), so the
  // endpoint need not look again by itself straight away.
  virtual void Polled(std::int64_t nowMs) { (void)nowMs; }
  // Input already taken in that the program has not received yet (a caller's
  // bytes read ahead): an idle key wait does not sleep on it.
  virtual bool HoldsInput() const { return false; }
  // What a sleep in one blocking read of PollFd() came to: input or a hang-up
  // taken, a tick or a signal that woke it, or no such sleep to be had here.
  enum class ReadSleep { kTook, kWoke, kCannot };
  // Sleeps in one blocking read of PollFd() bounded by a tick every tickMs
  // (Sys::ReadUntilTick) and takes what it brings; kCannot when the descriptor
  // does not block that way (the session polls it instead).
  virtual ReadSleep SleepInRead(int tickMs) {
    (void)tickMs;
    return ReadSleep::kCannot;
  }
};

class HostSession : public HostLink, public DelaySleeper {
 public:
  // Poll() makes at most one poll() system call per this many milliseconds.
  static constexpr int kPollIntervalMs = 2;
  // The longest sleep of an idle key wait: a node that waits for nothing else
  // still wakes once a second, whatever the deadlines it was given.
  static constexpr int kMaxSleepMs = 1000;

  explicit HostSession(Sys& sys = Sys::Real()) : sys_(sys) {}
  ~HostSession() override;
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  void Add(HostEndpoint* endpoint);
  void Remove(HostEndpoint* endpoint);
  // Plain log lines go to stderr unless a terminal shows the console (or the
  // caller's line is stderr too, where the caller would read them).
  void SetLogToStderr(bool on) { logToStderr_ = on; }
  // A failure line is written at once when log lines go to stderr; otherwise
  // it is kept (the first kMaxHeldFailureLines) for WriteHeldFailures, which
  // the program calls when writing is safe: after the terminal that showed the
  // console is given back, or when the caller's line was never used.
  static constexpr std::size_t kMaxHeldFailureLines = 16;
  void LogFailureLine(std::string_view line) override;
  void WriteHeldFailures();
  bool HoldsFailures() const { return !heldFailures_.empty(); }

  // What to do when the process was asked to end (SIGTERM, SIGHUP, SIGINT, see
  // signals.h) or an endpoint lost its terminal: run once, at the next poll
  // round. The default ends the program with exit code 0; the door layer sets
  // its carrier-lost ending.
  void SetTerminationHandler(std::function<void()> handler) { terminationHandler_ = std::move(handler); }
  // An endpoint's terminal went away (end of input, hang-up).
  void RequestTermination() { terminationRequested_ = true; }

  void Flush() override;
  void Poll() override;
  bool LookedJustNow() override;
  void Wait(int maxMs) override;
  void LogLine(std::string_view line) override;
  // In a key wait: one poll() that sleeps until input, the state's next due
  // time (the console's only while an endpoint shows it), an endpoint's own
  // next tick, or kMaxSleepMs; with nothing due within kMaxSleepMs and one
  // descriptor to wait on, the blocking read that takes the input is the
  // whole wait, bounded by a tick every kMaxSleepMs. Outside one, after a round that brought input
  // the program has not looked for yet, or while an endpoint holds input the
  // program has not received (whatever its bytes: a run of NULs the key wait
  // passes over is input too): one poll() that does not block, none within
  // kPollIntervalMs of the last.
  void Idle(const IdleState& state) override;
  void TakeInput() override;
  // A delay of the program: one poll() that lasts until the deadline, so a
  // delay that nothing comes in costs one system call and the look for input
  // after it (TakeInput) none. Input that comes meanwhile is taken at once and
  // the rest of the delay slept; the program sees it when the delay is over.
  void SleepUntilNs(std::int64_t deadlineNs) override;

  // How long Idle(state) would sleep now, at most (ms).
  int SleepFor(const IdleState& state) const;

  Sys& sys() { return sys_; }

 private:
  void PollOnce(int timeoutMs);
  // A gathered round's poll() and its serving.
  void PollRound(int timeoutMs);
  // A gathered round of one descriptor slept in its endpoint's blocking read;
  // false when it cannot sleep that way.
  bool SleepInRead();
  // A round begins: the kept clock reading dropped, a pending termination
  // acted on, the round gathered.
  void StartRound();
  // The endpoints of a round and their descriptors (fds_, owners_, round_).
  void GatherRound();
  // After a round's poll() that returned n: what was ready is taken, every
  // endpoint ticks.
  void ServeRound(int n);
  void CheckTermination();
  bool InputHeld() const;

  Sys& sys_;
  std::vector<HostEndpoint*> endpoints_;
  // Kept between rounds, so a poll round allocates nothing.
  std::vector<HostEndpoint*> flushRound_;
  std::vector<HostEndpoint*> round_;
  std::vector<pollfd> fds_;
  std::vector<HostEndpoint*> owners_;
  std::int64_t lastPollMs_ = -1000;
  // The clock a throttled Poll() read, kept for a LookedJustNow() straight
  // after it (any other call of the session drops it): one reading a pass.
  static constexpr std::int64_t kNoReading = std::numeric_limits<std::int64_t>::min();
  std::int64_t pollReading_ = kNoReading;
  // A round's poll() reported something ready, and no Poll() (the program's
  // look for input) has come since.
  bool inputTaken_ = false;
  // The last delay ended with a poll() at its deadline that found nothing:
  // the look for input straight after it has nothing to find.
  bool lookedAtDelayEnd_ = false;
  bool logToStderr_ = true;
  std::vector<std::string> heldFailures_;  // as written: UTF-8, line end included
  std::function<void()> terminationHandler_;
  bool terminationRequested_ = false;
  bool terminationHandled_ = false;
  // A read slept on the process's tick, which goes with the session.
  bool tickArmed_ = false;
};

// The value of a host option "--name=value" among the program's arguments.
// A bare "--name" gives an empty value.
std::optional<std::string> FindHostOption(const std::vector<std::string>& args, std::string_view name);

}  // namespace varn::host
