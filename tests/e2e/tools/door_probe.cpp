// door_probe: a tiny door on the door layer, started as a BBS starts a door
// ("door_probe <node> [switches] [--host options]") with the caller on
// stdin/stdout. It draws a few screens of known text and colour, and before
// each key wait, given --dump-dir=<dir>, writes the local console to <dir>/screen<N>.txt (25 lines: 80
// CP437 bytes, a tab, 80 attributes as hex pairs), so a test can hold the
// caller's rendered stream against the sysop's console. P shows PICTURE, F
// fills the screen, any other key is echoed; Q ends the run.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "door/io/door.h"
#include "platform/host/console_dump.h"
#include "platform/host/door_host.h"
#include "platform/host/lines/caller_line.h"
#include "platform/host/session/host_session.h"
#include "platform/host/terminal/sysop_view.h"
#include "platform/machine/machine.h"

namespace {

using namespace varn;

void DumpConsole(Machine& machine, const std::string& path) {
  machine.files().ReplaceWhole(path, host::ConsoleDumpText(machine.console()));
}

// Screen 1: colours of every class, a position, a clear to end of line, and a
// line that runs past column 80.
void ColourScreen(Door& d) {
  d.DoorClearScreen();
  d.DoorSetColour(14, 1);
  d.DoorWrite("Yellow on blue");
  d.DoorSetForeground(2);
  d.DoorWrite(" green after a reset");
  d.DoorSetColour(31, 4);
  d.DoorWriteLn(" blinking white on red");
  d.DoorSetColour(7, 0);
  d.DoorGotoXY(10, 5);
  d.DoorSetForeground(12);
  d.DoorWrite("At column 10 of row 5");
  d.DoorGotoXY(1, 7);
  d.DoorSetBackground(3);
  d.DoorWrite("cleared to the end");
  d.DoorClearEol();
  d.DoorSetColour(11, 0);
  d.DoorGotoXY(1, 9);
  d.DoorWrite(std::string(80, '=') + "wrapped");
  d.DoorGotoXY(1, 12);
  d.DoorSetColour(7, 0);
  d.DoorWrite("\xB3\xC4\xDB CP437 \xAF\x01");
}

}  // namespace

int main(int argc, char** argv) {
  // The host side as varn has it: the same start, the caller's line the same.
  host::DoorHost doorHost(host::Sys::Real(), argc, argv);
  host::HostSession& session = doorHost.session();
  Machine& machine = doorHost.machine();
  const std::unique_ptr<host::CallerLine> line = doorHost.OpenWiredCallerLine("door_probe");
  if (!line) return 1;
  std::unique_ptr<host::SysopView> view = host::StartSysopView(machine, session, machine.args());

  Door door(machine);
  session.SetTerminationHandler([&door] { door.CarrierLostEnding(); });
  const std::optional<std::string> dumpDir = host::FindHostOption(machine.args(), "dump-dir");
  int screen = 0;
  auto waitKey = [&] {
    machine.Flush();
    ++screen;
    if (dumpDir) DumpConsole(machine, *dumpDir + "/screen" + std::to_string(screen) + ".txt");
    return door.DoorReadKey();
  };
  const int code = RunProgram(machine.exits(), [&] {
    door.DoorStart("node1.dat");
    door.SetProgramName("Door Probe");
    door.SetStatusColours(15, 2);
    ColourScreen(door);
    for (std::uint8_t key = waitKey(); key != 'Q' && key != 'q'; key = waitKey()) {
      if (key == 'F') {
        // A whole screen that differs from the last one in every cell, in
        // colours that change from cell to cell.
        door.DoorGotoXY(1, 1);
        door.DoorSetBackground(screen % 8);
        const char fill = static_cast<char>('A' + screen % 26);
        for (int row = 1; row <= 23; ++row) {
          for (int column = 1; column <= 79; ++column) {
            door.DoorSetForeground(9 + (column + screen) % 7);
            door.DoorWrite(std::string(1, fill));
          }
          door.DoorWriteLn();
        }
      } else if (key == 'P') {
        door.DoorClearScreen();
        door.DoorShowFile("PICTURE");
      } else {
        door.DoorGotoXY(1, 20);
        door.DoorSetColour(10, 0);
        door.DoorWrite("Key: ");
        door.DoorWriteChar(key);
        door.DoorClearEol();
      }
    }
    door.DoorWriteLn();
    door.DoorWriteLn("Bye");
  });
  machine.Flush();
  view.reset();
  return code;
}
