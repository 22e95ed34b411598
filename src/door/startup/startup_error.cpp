// The start-up error report: beeps and the message on the local console (and in
// the door log), the pause that lets the sysop read it, then the one way out.
#include "door/startup/startup_error.h"

#include <string>

#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"

namespace varn {

namespace {
constexpr std::string_view kTwoBells = "\a\a";
constexpr std::string_view kErrorPrefix = "ERROR: ";
constexpr int kErrorPauseMs = 2000;
}  // namespace

std::string LookedFor(Machine& machine, std::initializer_list<std::string_view> dosPaths) {
  std::string text;
  for (std::string_view path : dosPaths) {
    text += text.empty() ? "  looked for " : ", then ";
    text += FullHostPath(machine.files(), path);
  }
  return text;
}

void StartupError(Machine& machine, std::string_view message, std::initializer_list<std::string_view> lookedFor) {
  const std::string line = std::string(kErrorPrefix) + std::string(message);
  Console& console = machine.console();
  console.Write(kTwoBells);
  console.WriteLn(line);
  console.Write(kTwoBells);
  machine.LogFailureLine(line);
  if (lookedFor.size() != 0) machine.LogFailureLine(LookedFor(machine, lookedFor));
  machine.Delay(kErrorPauseMs);
  EndProgram(0);
}

}  // namespace varn
