// The start-up error report: beeps and the message on the local console (and in
// the door log), the pause that lets the sysop read it, then the one way out.
#include "door/startup_error.h"

#include <string>

#include "platform/machine.h"
#include "platform/program_end.h"

namespace varn {

namespace {
constexpr std::string_view kTwoBells = "\a\a";
constexpr std::string_view kErrorPrefix = "ERROR: ";
constexpr int kErrorPauseMs = 2000;
}  // namespace

void StartupError(Machine& machine, std::string_view message) {
  const std::string line = std::string(kErrorPrefix) + std::string(message);
  Console& console = machine.console();
  console.Write(kTwoBells);
  console.WriteLn(line);
  console.Write(kTwoBells);
  machine.LogLine(line);
  machine.Delay(kErrorPauseMs);
  EndProgram(0);
}

}  // namespace varn
