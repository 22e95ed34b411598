// varncfg: the sysop's setup program, its console shown on the process's
// terminal. It takes no arguments and reads VARN.CFG in the current directory.
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/host/host_machine.h"
#include "platform/host/program_start.h"
#include "platform/host/session/host_session.h"
#include "platform/host/terminal/terminal.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "setup/setup_program.h"

namespace {
constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr int kNoTerminalExitCode = 1;
}  // namespace

int main(int argc, char** argv) {
  varn::host::Sys& sys = varn::host::Sys::Real();
  const varn::host::ProgramUsage usage{"varncfg", "(no arguments; run it on a terminal in the game's directory)", {}, {}};
  if (const std::optional<int> code = varn::host::StartProgram(sys, argc, argv, usage)) return *code;
  if (!varn::host::HostTerminal::IsTerminal(sys, kInput) ||
      !varn::host::HostTerminal::IsTerminal(sys, kOutput)) {
    std::fprintf(stderr, "varncfg: run it on a terminal (its screens and keys are the sysop's console)\n");
    return kNoTerminalExitCode;
  }
  varn::host::HostSession session(sys);
  const std::unique_ptr<varn::Machine> hostMachine = varn::host::MakeHostMachine(argv[0], sys, &session);
  varn::Machine& machine = *hostMachine;
  machine.SetHost(&session);
  varn::host::HostTerminal terminal(machine, session, kInput, kOutput);
  if (!terminal.Start()) {
    std::fprintf(stderr, "varncfg: cannot take over the terminal\n");
    return kNoTerminalExitCode;
  }
  return varn::RunProgram(machine.exits(), [&] {
    try {
      varn::SetupProgram program(machine);
      program.MainMenu();
    } catch (const varn::RuntimeError&) {
      // The report goes to stderr, which is this same terminal: give the
      // terminal back first, so it stands below the last screen, readable.
      terminal.Stop();
      throw;
    }
  });
}
