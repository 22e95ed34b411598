// The software PC as the programs run it on Linux: the host's clock and its
// file system, with the program's own directory from the running executable.
#pragma once

#include <memory>

#include "platform/host/session/sys.h"
#include "platform/host/session/wall_clock.h"
#include "platform/machine/machine.h"

namespace varn::host {

// Delays sleep on sleeper when one is given (the session that serves the
// machine's host side), else on the clock alone.
std::unique_ptr<Machine> MakeHostMachine(const char* argv0, Sys& sys, DelaySleeper* sleeper = nullptr);

}  // namespace varn::host
