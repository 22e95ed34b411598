// The process's signals: a broken pipe never kills it (a caller who hangs up is
// a carrier loss, seen on the line), SIGTERM, SIGHUP and SIGINT ask the program
// to end through its own way out, and every one of them, a crash included,
// puts the sysop's terminal back into the mode it had.
#pragma once

#include <termios.h>

#include <string_view>

#include "platform/host/session/sys.h"

namespace varn::host {

// Installs the handlers (once per process; later calls do nothing). SIGPIPE is
// ignored. SIGTERM, SIGHUP and SIGINT record a termination request that
// HostSession acts on at its next poll round, and restore the terminal at once
// (the program may be busy for a while); a second one while the first is
// still pending ends the process the default way. SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT restore the terminal and go on to the action installed
// before ours (a sanitizer's report, or the default core dump).
void InstallSignalHandlers(Sys& sys = Sys::Real());

// The signal that asked the program to end, or 0.
int TerminationSignal();
// Forgets the request (for a test that raised one).
void ClearTerminationRequest();

// The terminal to restore on a signal: the Sys to reach it through, its descriptor, the mode to set and the
// bytes that undo our drawing modes (colours, hidden cursor). At most
// kMaxResetBytes are kept.
constexpr std::size_t kMaxResetBytes = 64;
void SetTerminalRestore(Sys& sys, int fd, const termios& mode, std::string_view resetBytes);
void ClearTerminalRestore();
// Restores the registered terminal now and forgets it; async-signal-safe.
void RestoreTerminalNow();

// The file status flags of the caller's inherited output descriptor, which the
// line made non-blocking: the open file is shared with the program that
// started us, so a crash or a forced ending puts them back as well.
void SetLineFlagsRestore(int fd, int flags);
void ClearLineFlagsRestore();
void RestoreLineFlagsNow();

}  // namespace varn::host
