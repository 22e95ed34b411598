// The door's sysop keys and the three endings the door layer chooses on its own.
#include <string>

#include "door/door.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/program_end.h"

namespace varn {

namespace {

constexpr int kEjectPauseMs = 500;
constexpr std::string_view kEjectText = "The SYSOP has terminated the game and is returning you to the BBS!";
constexpr std::string_view kCarrierText = "Carrier Dropped, returning to BBS.";

}  // namespace

std::uint8_t Door::SysopKey(int number) {
  switch (number) {
    case 1:
      ToggleHelpLine();
      break;
    case 2:
      if (inChat_) return 0;
      SysopChat();
      return ascii::kCtrlC;  // to the reader, the chat ends as a Ctrl-C
    case 7:
      timeLimit_.Adjust(TimeLimit::kSysopStepMinutes);
      break;
    case 8:
      timeLimit_.Adjust(-TimeLimit::kSysopStepMinutes);
      break;
    case 10:
      EjectEnding();
    default:
      break;  // F3 to F6 and F9 do nothing
  }
  return 0;
}

void Door::CarrierLostEnding() {
  Console& console = machine_.console();
  console.WriteLn();
  console.WriteLn(kCarrierText);
  machine_.LogLine(kCarrierText);
  EndProgram(0);
}

void Door::EjectEnding() {
  // F10 pressed during a picture: the farewell is the door's own text, so it
  // must not land in the picture's half-read escape sequence on the console.
  screen_.SetEmulation(false);
  DoorWriteLn();
  DoorWriteLn();
  DoorSetColour(15, 0);
  DoorWrite(kEjectText);
  GiveUpTimeSlice();
  machine_.Delay(kEjectPauseMs);
  GiveUpTimeSlice();
  EndProgram(0);
}

void Door::TimeOutEnding() {
  NormalCursor(machine_, adapterKind_);
  DoorWriteLn();
  EndProgram(0);
}

}  // namespace varn
