#include "platform/host/session/host_session.h"

#include "platform/host/session/cp437.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/host/session/signals.h"
#include "platform/machine/program_end.h"

namespace varn::host {

HostSession::~HostSession() {
  if (tickArmed_) sys_.StopTick();
}

void HostSession::Add(HostEndpoint* endpoint) { endpoints_.push_back(endpoint); }

void HostSession::Remove(HostEndpoint* endpoint) {
  endpoints_.erase(std::remove(endpoints_.begin(), endpoints_.end(), endpoint), endpoints_.end());
}

void HostSession::Flush() {
  pollReading_ = kNoReading;
  // A copy: an endpoint may remove itself (a watcher that went away).
  flushRound_ = endpoints_;
  for (HostEndpoint* e : flushRound_) e->Flush();
}

void HostSession::Poll() {
  inputTaken_ = false;  // the program looks for input: what came is seen now
  const std::int64_t now = sys_.MonotonicMs();
  if (now - lastPollMs_ < kPollIntervalMs) {
    pollReading_ = now;
    return;
  }
  Flush();  // output always leaves before we look for input
  PollOnce(0);
}

bool HostSession::LookedJustNow() {
  // The same pass of a wait asks this straight after its look for input: the
  // clock that look read is still now.
  const std::int64_t now = pollReading_ != kNoReading ? pollReading_ : sys_.MonotonicMs();
  pollReading_ = kNoReading;
  return now - lastPollMs_ < kPollIntervalMs;
}

void HostSession::Wait(int maxMs) {
  Flush();
  PollOnce(maxMs);
}

void HostSession::Idle(const IdleState& state) {
  Flush();
  // Input a round brought in and the program has not looked for since (a
  // program that releases its time slice with two calls makes the second one
  // at once), or input read ahead that the program has still to receive: no
  // sleep until it has.
  const bool sleep = state.waitingForKey && !inputTaken_ && !InputHeld();
  // A call that does not sleep only takes input: within Poll()'s interval of
  // the last look there is nothing new enough to cost a system call.
  if (!sleep && sys_.MonotonicMs() - lastPollMs_ < kPollIntervalMs) return;
  const int sleepMs = sleep ? SleepFor(state) : 0;
  StartRound();
  // Nothing due before the tick: the read that takes the key is the wait.
  if (sleepMs == kMaxSleepMs && SleepInRead()) return;
  PollRound(sleepMs);
}

bool HostSession::SleepInRead() {
  if (fds_.size() != 1 || fds_[0].events != POLLIN) return false;
  const HostEndpoint::ReadSleep slept = owners_[0]->SleepInRead(kMaxSleepMs);
  if (slept == HostEndpoint::ReadSleep::kCannot) return false;
  tickArmed_ = true;
  fds_[0].revents = 0;  // what came is taken already
  ServeRound(slept == HostEndpoint::ReadSleep::kTook ? 1 : 0);
  CheckTermination();  // a signal that cut the read short
  return true;
}

void HostSession::TakeInput() {
  if (lookedAtDelayEnd_) {
    lookedAtDelayEnd_ = false;
    return;
  }
  PollOnce(0);
}

void HostSession::SleepUntilNs(std::int64_t deadlineNs) {
  StartRound();
  if (fds_.empty()) {
    sys_.SleepUntilNs(deadlineNs);
    return;
  }
  int n;
  do {
    n = sys_.PollUntilNs(fds_.data(), fds_.size(), deadlineNs);
    if (n < 0 && errno == EINTR) CheckTermination();
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    sys_.SleepUntilNs(deadlineNs);  // no wait on the descriptors: the clock's own
    return;
  }
  ServeRound(n);
  if (n > 0) {
    sys_.SleepUntilNs(deadlineNs);
  } else {
    lookedAtDelayEnd_ = true;
  }
  CheckTermination();
}

bool HostSession::InputHeld() const {
  return std::any_of(endpoints_.begin(), endpoints_.end(), [](const HostEndpoint* e) { return e->HoldsInput(); });
}

int HostSession::SleepFor(const IdleState& state) const {
  std::int64_t wake = state.actAtMs;
  bool shown = false;
  for (const HostEndpoint* e : endpoints_) {
    wake = std::min(wake, e->WakeAtMs());
    shown = shown || e->ShowsConsole();
  }
  if (shown) wake = std::min(wake, state.consoleChangesAtMs);
  if (wake == IdleState::kNever) return kMaxSleepMs;
  const std::int64_t left = wake - sys_.MonotonicMs();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, kMaxSleepMs));
}

void HostSession::CheckTermination() {
  if (terminationHandled_ || (!terminationRequested_ && TerminationSignal() == 0)) return;
  // Once only: the ending's own exit procedures poll too, and must not be cut short.
  terminationHandled_ = true;
  if (terminationHandler_) {
    terminationHandler_();
  } else {
    EndProgram(0);
  }
}

void HostSession::StartRound() {
  pollReading_ = kNoReading;
  CheckTermination();
  GatherRound();
}

void HostSession::GatherRound() {
  lookedAtDelayEnd_ = false;
  round_ = endpoints_;  // an endpoint may remove itself while it is served
  fds_.clear();
  owners_.clear();
  for (HostEndpoint* e : round_) {
    if (e->PollFd() >= 0) {
      fds_.push_back(pollfd{e->PollFd(), e->PollEvents(), 0});
      owners_.push_back(e);
    }
  }
}

void HostSession::PollOnce(int timeoutMs) {
  StartRound();
  PollRound(timeoutMs);
}

void HostSession::PollRound(int timeoutMs) {
  int n = 0;
  if (fds_.empty()) {
    if (timeoutMs > 0) sys_.SleepMs(timeoutMs);
  } else {
    n = sys_.Poll(fds_.data(), fds_.size(), timeoutMs);
  }
  ServeRound(n);
  CheckTermination();  // a signal that cut the wait short
}

void HostSession::ServeRound(int n) {
  // The time after the wait: the next throttled Poll() counts from here.
  lastPollMs_ = sys_.MonotonicMs();
  for (HostEndpoint* e : owners_) e->Polled(lastPollMs_);
  inputTaken_ = n > 0;
  if (n > 0) {
    for (std::size_t i = 0; i < fds_.size(); ++i)
      if (fds_[i].revents != 0) owners_[i]->OnReady(fds_[i].revents);
  }
  for (HostEndpoint* e : round_) e->Tick();
}

namespace {
// The door log is read on a Linux terminal or in a UTF-8 file: CP437 text
// (box corners, accented names) goes there as its glyphs; controls as glyphs
// too, so a BEL in a message cannot act on the sysop's terminal.
std::string DoorLogText(std::string_view line) {
  std::string text;
  for (char c : line) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) text.push_back(c);
    else text.append(Cp437ToUtf8(byte));
  }
  text.push_back('\n');
  return text;
}
}  // namespace

void HostSession::LogLine(std::string_view line) {
  if (!logToStderr_) return;
  const std::string text = DoorLogText(line);
  WriteAll(sys_, 2, text.data(), text.size());
}

void HostSession::LogFailureLine(std::string_view line) {
  if (logToStderr_) return LogLine(line);
  if (heldFailures_.size() < kMaxHeldFailureLines) heldFailures_.push_back(DoorLogText(line));
}

void HostSession::WriteHeldFailures() {
  for (const std::string& text : heldFailures_) WriteAll(sys_, 2, text.data(), text.size());
  heldFailures_.clear();
}

std::optional<std::string> FindHostOption(const std::vector<std::string>& args, std::string_view name) {
  for (const std::string& arg : args) {
    if (arg.size() < 2 + name.size() || arg.compare(0, 2, "--") != 0) continue;
    if (arg.compare(2, name.size(), name) != 0) continue;
    if (arg.size() == 2 + name.size()) return std::string();
    if (arg[2 + name.size()] == '=') return arg.substr(3 + name.size());
  }
  return std::nullopt;
}

}  // namespace varn::host
