// The start-up error report: on the local console only, two beeps, "ERROR: "
// and the message, two beeps, a 2-second wait, then the program ends with 0.
#pragma once

#include <string_view>

namespace varn {

class Machine;

[[noreturn]] void StartupError(Machine& machine, std::string_view message);

}  // namespace varn
