// The caller's line the host options name, opened: the one place that knows
// every backend (the backends build on caller_line.h, and this on them).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/lines/caller_line.h"
#include "platform/host/session/sys.h"

namespace varn::host {

// The backend a "--line=" host option names: stdio (the default), socket:FD,
// telnet:FD or serial:DEVICE, with the charset "--charset=" names (cp437, the
// default, or utf8). A malformed option or a device that does not open raises
// CallerLineError with a line for the sysop.
std::unique_ptr<CallerLine> OpenCallerLine(const std::vector<std::string>& args, Sys& sys = Sys::Real());

}  // namespace varn::host
