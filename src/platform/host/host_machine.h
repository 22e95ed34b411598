// The software PC as the programs run it on Linux: the host's clock and its
// file system, with the program's own directory from the running executable.
#pragma once

#include <memory>

#include "platform/host/sys.h"
#include "platform/machine.h"

namespace varn::host {

std::unique_ptr<Machine> MakeHostMachine(const char* argv0, Sys& sys);

}  // namespace varn::host
