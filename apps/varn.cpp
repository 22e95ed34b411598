// varn: the Training Grounds as a Linux door. LORD starts it as "varn <node>"
// (door switches and --host options may follow). In a remote run (INFO.<node>
// names a port and a speed) the caller is on stdin/stdout whatever they are,
// pipes, a socket or a terminal (put in raw mode and restored), or on the line
// a --line option names; the console then stays in memory, for the sysop view,
// unless --console=terminal draws it on stdin/stdout's terminal (the caller on
// another line). In a local run the console is drawn on stdin/stdout when they
// are a terminal; otherwise stdin is the local keyboard, and its end ends the
// run. Host options: --line=... (the caller's line), --charset=cp437|utf8,
// --console=terminal|memory, --sysop-view=PATH, --console-dump=PATH,
// --lock-wait=SECONDS.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/io/door.h"
#include "door/startup/caller_info.h"
#include "game/game.h"
#include "platform/host/console_dump.h"
#include "platform/host/door_host.h"
#include "platform/host/lines/caller_line.h"
#include "platform/host/program_start.h"
#include "platform/host/session/host_session.h"
#include "platform/host/session/signals.h"
#include "platform/host/terminal/sysop_view.h"
#include "platform/host/terminal/terminal.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"

namespace {

constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr int kErrors = 2;
constexpr int kHostSetupFailed = 1;

// --lock-wait=SECONDS: whole seconds, 0 to kMaxLockWaitSeconds.
constexpr int kMaxLockWaitSeconds = 3600;
std::optional<int> LockWaitMs(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds > kMaxLockWaitSeconds) return std::nullopt;
  return seconds * 1000;
}

varn::host::ProgramUsage Usage() {
  namespace host = varn::host;
  host::ProgramUsage usage{"varn", "<node> [door switches] [--host options]", {}, host::kDoorHostOptions};
  usage.lines.push_back({"<node>", "LORD's node number: names INFO.<node> and node<node>.dat"});
  usage.lines.insert(usage.lines.end(), host::kDoorHostOptionLines.begin(), host::kDoorHostOptionLines.end());
  for (const varn::DoorSwitchHelp& s : varn::DoorSwitchHelpLines()) usage.lines.push_back({s.what, s.meaning});
  return usage;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varn;
  host::Sys& sys = host::Sys::Real();
  if (const std::optional<int> code = host::StartProgram(sys, argc, argv, Usage())) return *code;
  // Refused before anything is opened: a terminal that is the caller's, or none.
  const host::ConsoleChoice console = host::ChooseConsole(sys, std::vector<std::string>(argv + 1, argv + argc));
  if (console.refusal) {
    std::fprintf(stderr, "varn: %s\n", console.refusal->c_str());
    return host::kUsageErrorExitCode;
  }
  host::DoorHost doorHost(sys, argc, argv);
  host::HostSession& session = doorHost.session();
  Machine& machine = doorHost.machine();

  std::optional<int> lockWaitMs;
  if (const std::optional<std::string> value = host::FindHostOption(machine.args(), "lock-wait")) {
    lockWaitMs = LockWaitMs(*value);
    if (!lockWaitMs) {
      std::fprintf(stderr, "varn: --lock-wait=%s: not a whole number of seconds from 0 to %d\n", value->c_str(),
                   kMaxLockWaitSeconds);
      return kHostSetupFailed;
    }
  }

  std::unique_ptr<host::ConsoleDump> dump;
  if (const std::optional<std::string> path = host::FindHostOption(machine.args(), "console-dump")) {
    dump = std::make_unique<host::ConsoleDump>(machine, *path);
    session.Add(dump.get());
  }

  // Where the caller and the console go: see the top of this file.
  std::unique_ptr<host::HostTerminal> terminal;
  std::unique_ptr<host::PipedKeyboard> keyboard;
  std::unique_ptr<host::CallerLine> line;
  const bool lineNamed = host::FindHostOption(machine.args(), "line").has_value();
  const bool remote = IgmDropFileNamesACaller(machine);
  if (remote || lineNamed) {
    // A named line is opened in a local run too (its option is checked), but
    // no port is opened there, so it is never used and never touches stdio.
    line = doorHost.OpenWiredCallerLine("varn");
    if (!line) return kHostSetupFailed;
  }
  if (remote && console.onTerminal) {
    // The sysop's own terminal, the caller elsewhere: the local screen and its
    // keys here, as at the BBS machine's console. The terminal going away
    // (SIGHUP, its input ended) ends the run as a lost carrier does.
    terminal = std::make_unique<host::HostTerminal>(machine, session, kInput, kOutput);
    if (!terminal->Start()) {
      std::fprintf(stderr, "varn: cannot take over the terminal\n");
      return kHostSetupFailed;
    }
  } else if (remote) {
    // A caller whose line is our stderr too (a BBS running the door on a pty,
    // or sending stderr along) must not get the sysop's log lines.
    if (line->OutputGoesTo(kErrors)) session.SetLogToStderr(false);
  } else if (host::HostTerminal::IsTerminal(sys, kInput) && host::HostTerminal::IsTerminal(sys, kOutput)) {
    terminal = std::make_unique<host::HostTerminal>(machine, session, kInput, kOutput);
    if (!terminal->Start()) {
      std::fprintf(stderr, "varn: cannot take over the terminal\n");
      return kHostSetupFailed;
    }
  } else {
    keyboard = std::make_unique<host::PipedKeyboard>(machine, session, kInput);
    session.Add(keyboard.get());
  }
  // --sysop-view=PATH: a sysop may watch a caller's run and type at it.
  std::unique_ptr<host::SysopView> view = host::StartSysopView(machine, session, machine.args());

  Door door(machine);
  // SIGTERM and SIGHUP end the run as a lost carrier does, through DoorShutdown;
  // a local keyboard that ran dry ends it plainly (its line is in the log).
  session.SetTerminationHandler([&door, &keyboard] {
    if (keyboard && keyboard->Ended() && host::TerminationSignal() == 0) EndProgram(0);
    door.CarrierLostEnding();
  });
  Game game(machine, door);
  if (lockWaitMs) game.SetLockWaitMs(*lockWaitMs);
  const int code = RunProgram(machine.exits(), [&] { game.Run(); });
  machine.Flush();
  if (terminal) terminal->Stop();
  // Why the run could not start, kept while writing it was not safe: below
  // the console once the terminal is given back, or on a terminal that is the
  // caller's line too when nothing was ever sent on that line (the run ended
  // before the door was up: a sysop who typed the command is reading it).
  if (terminal || (line && !line->active() && host::HostTerminal::IsTerminal(sys, kErrors)))
    session.WriteHeldFailures();
  return code;
}
