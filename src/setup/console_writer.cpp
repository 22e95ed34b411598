#include "setup/console_writer.h"

#include "platform/machine/machine.h"

namespace varn {

namespace {
constexpr std::uint8_t kBackgroundShift = 4;
constexpr std::uint8_t kAttrBlink = 0x80;
constexpr std::string_view kMoreText = "|02<MORE>";
constexpr char kLineFeed = 10;
constexpr char kCarriageReturn = 13;

// Video modes 0-3 and 7 are the BIOS text modes; anything else is graphics.
bool IsTextMode(int mode) { return (mode >= 0 && mode <= 3) || mode == 7; }
}  // namespace

SetupConsole::SetupConsole(Machine& machine) : machine_(machine) {
  Console& console = machine_.console();
  if (!IsTextMode(console.VideoMode())) console.SetVideoMode(Console::kVideoModeColour80);
  const int row = console.WindowTop() + console.WhereY() - 1;
  console.SetAttr(console.At(console.WhereX(), row).attr & ~kAttrBlink);
}

void SetupConsole::ConsoleWritePipeText(std::string_view text) { WritePipeText(codes_, text, *this); }

void SetupConsole::ConsoleWritePipeLine(std::string_view text) { ConsoleWritePipeLineOf({text}); }

void SetupConsole::ConsoleWritePipeLineOf(std::initializer_list<std::string_view> pieces) {
  constexpr char kLineEnd[] = {kLineFeed, kCarriageReturn};
  std::size_t room = kMaxLine;
  const auto write = [&](std::string_view piece) {
    piece = piece.substr(0, room);
    room -= piece.size();
    ConsoleWritePipeText(piece);
  };
  for (std::string_view piece : pieces) write(piece);
  // The line end is never part of a code: a text that ends in "|" or "|0"
  // shows those characters and still ends its line.
  write(std::string_view(kLineEnd, sizeof kLineEnd));
}

void SetupConsole::ConsoleApplyPipeCode(char b, char f) { ApplyPipeCode(codes_, b, f, *this); }

void SetupConsole::ConsoleMorePrompt() {
  ConsoleWritePipeLine(kMoreText);
  ConsoleReadKey();
}

std::uint8_t SetupConsole::ConsoleReadKey() {
  machine_.Flush();
  const std::uint8_t key = machine_.ReadKey();
  if (key == 0) machine_.ReadKey();  // the scan code of an extended key
  return key;
}

std::string SetupConsole::ConsoleReadLine() {
  machine_.Flush();
  return lineInput_.ReadLine(machine_);
}

void SetupConsole::ClearScreen() { machine_.console().ClearScreen(); }

void SetupConsole::WritePlainLine(std::string_view text) { machine_.console().WriteLn(text); }

void SetupConsole::WriteChar(char c) { machine_.console().WriteChar(static_cast<std::uint8_t>(c)); }

void SetupConsole::SetColours(int background, int foreground, bool blink) {
  machine_.console().SetAttr(
      static_cast<std::uint8_t>((blink ? kAttrBlink : 0) | (background << kBackgroundShift) | foreground));
}

}  // namespace varn
