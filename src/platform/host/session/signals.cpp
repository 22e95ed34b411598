// Signal handlers and the one record they may read. Signal dispositions belong
// to the process, so the state here is process-wide by nature: a request flag
// and the terminal to restore, both written so that a handler may run between
// any two instructions of the program.
#include "platform/host/session/signals.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>

#include <csignal>
#include <cstring>

namespace varn::host {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxSignal = 65;

struct TerminalRestore {
  Sys* sys = nullptr;
  int fd = -1;
  termios mode{};
  char reset[kMaxResetBytes] = {};
  std::size_t resetLength = 0;
};

struct SignalState {
  volatile std::sig_atomic_t terminationSignal = 0;
  // The handler reads the record only while armed is true; the program fills
  // it first and arms it after, so a handler never sees half a record.
  std::atomic<bool> armed{false};
  TerminalRestore restore;
  std::atomic<bool> lineArmed{false};
  volatile std::sig_atomic_t lineFd = -1;
  volatile std::sig_atomic_t lineFlags = 0;
  struct sigaction previous[kMaxSignal] = {};
  std::atomic<bool> installed{false};
};

SignalState& State() {
  static SignalState state;
  return state;
}

// The handlers act on the process itself through the real Sys: a Sys a test
// handed to the installer may be gone by the time a signal comes.
void OnTermination(int signal) {
  SignalState& s = State();
  if (s.terminationSignal != 0) {
    // Asked twice and the program has not ended: end it the default way.
    RestoreTerminalNow();
    RestoreLineFlagsNow();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    Sys::Real().Sigaction(signal, &fallback, nullptr);
    Sys::Real().Raise(signal);
    return;
  }
  s.terminationSignal = signal;
  RestoreTerminalNow();
}

void OnCrash(int signal) {
  SignalState& s = State();
  RestoreTerminalNow();
  RestoreLineFlagsNow();
  // Hand the signal to whoever had it before: re-raised, it is delivered as
  // soon as this handler returns (and a fault simply happens again).
  Sys::Real().Sigaction(signal, &s.previous[signal], nullptr);
  Sys::Real().Raise(signal);
}

}  // namespace

void InstallSignalHandlers(Sys& sys) {
  SignalState& s = State();
  if (s.installed.exchange(true)) return;
  (void)Sys::Real();  // made now, so a handler never runs its first-use set-up

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sys.Sigaction(SIGPIPE, &ignore, nullptr);

  struct sigaction terminate {};
  terminate.sa_handler = &OnTermination;
  sigemptyset(&terminate.sa_mask);
  terminate.sa_flags = 0;  // no SA_RESTART: a blocking poll returns EINTR and the flag is seen
  for (int signal : kTerminationSignals) sys.Sigaction(signal, &terminate, &s.previous[signal]);
  // A mask inherited from whoever started us could hold them back, and no
  // wait would then end on a request to end.
  sigset_t termination;
  sigemptyset(&termination);
  for (int signal : kTerminationSignals) sigaddset(&termination, signal);
  ::sigprocmask(SIG_UNBLOCK, &termination, nullptr);

  struct sigaction crash {};
  crash.sa_handler = &OnCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_NODEFER;  // the re-raised signal reaches the previous action at once
  for (int signal : kCrashSignals) sys.Sigaction(signal, &crash, &s.previous[signal]);
}

int TerminationSignal() { return State().terminationSignal; }

void ClearTerminationRequest() { State().terminationSignal = 0; }

void SetTerminalRestore(Sys& sys, int fd, const termios& mode, std::string_view resetBytes) {
  SignalState& s = State();
  s.armed.store(false);
  s.restore.sys = &sys;
  s.restore.fd = fd;
  s.restore.mode = mode;
  s.restore.resetLength = std::min(resetBytes.size(), kMaxResetBytes);
  std::memcpy(s.restore.reset, resetBytes.data(), s.restore.resetLength);
  s.armed.store(true);
}

void ClearTerminalRestore() { State().armed.store(false); }

void RestoreTerminalNow() {
  SignalState& s = State();
  if (!s.armed.exchange(false)) return;
  Sys& sys = *s.restore.sys;
  // write and tcsetattr are async-signal-safe; the bytes go first, while the
  // terminal still takes them unchanged.
  if (s.restore.resetLength > 0) (void)sys.Write(s.restore.fd, s.restore.reset, s.restore.resetLength);
  sys.TcSetAttr(s.restore.fd, TCSANOW, &s.restore.mode);  // never wait on a hung-up terminal
}

void SetLineFlagsRestore(int fd, int flags) {
  SignalState& s = State();
  s.lineArmed.store(false);
  s.lineFd = fd;
  s.lineFlags = flags;
  s.lineArmed.store(true);
}

void ClearLineFlagsRestore() { State().lineArmed.store(false); }

void RestoreLineFlagsNow() {
  SignalState& s = State();
  if (!s.lineArmed.exchange(false)) return;
  ::fcntl(s.lineFd, F_SETFL, static_cast<int>(s.lineFlags));  // async-signal-safe
}

}  // namespace varn::host
