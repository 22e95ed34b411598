// The host side every door program on Linux starts with: the signal handlers,
// the session that serves the machine's host calls, the machine itself with
// the program's arguments, and the caller's line the arguments name.
#pragma once

#include <memory>

#include "platform/host/lines/caller_line.h"
#include "platform/host/session/host_session.h"
#include "platform/host/session/sys.h"
#include "platform/machine/machine.h"

namespace varn::host {

class DoorHost {
 public:
  // Installs the signal handlers first: a signal from here on ends the run
  // through the door's own ending.
  DoorHost(Sys& sys, int argc, char** argv);
  DoorHost(const DoorHost&) = delete;
  DoorHost& operator=(const DoorHost&) = delete;

  HostSession& session() { return session_; }
  Machine& machine() { return *machine_; }

  // The caller's line the arguments name (--line, stdin/stdout by default),
  // wired to the machine and the session; nothing when it cannot be opened,
  // the reason written to stderr after "program: ".
  std::unique_ptr<CallerLine> OpenWiredCallerLine(const char* program);

 private:
  Sys& sys_;
  HostSession session_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace varn::host
