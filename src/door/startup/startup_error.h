// The start-up error report: on the local console only, two beeps, "ERROR: "
// and the message, two beeps, a 2-second wait, then the program ends with 0.
// The door log has the same line, then one naming the full path of every file
// looked for.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace varn {

class Machine;

[[noreturn]] void StartupError(Machine& machine, std::string_view message,
                               std::initializer_list<std::string_view> lookedFor = {});

// "  looked for /full/path", or "  looked for /a, then /b": the DOS paths a
// start-up file was looked for at, as the host paths they name, for the door
// log's line after the failure's own.
std::string LookedFor(Machine& machine, std::initializer_list<std::string_view> dosPaths);

}  // namespace varn
