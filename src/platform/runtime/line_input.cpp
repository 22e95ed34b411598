// Echoed line input on the local console with the CRT reader's editing keys.
#include "platform/runtime/line_input.h"

#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/text/ascii.h"

namespace varn {

namespace {

namespace key {
constexpr std::uint8_t kExtended = 0;  // an extended key: 0, then its scan code
using ascii::kCtrlA;  // delete all, as Esc
constexpr std::uint8_t kCtrlD = 4;     // recall the next character of the previous line
constexpr std::uint8_t kCtrlF = 6;     // recall the rest of the previous line
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
using ascii::kCtrlS;  // delete one, as Backspace
using ascii::kEsc;
constexpr std::uint8_t kFirstGlyph = 32;  // below this every key is a control key
}  // namespace key

// Takes the last echoed character off the screen. When the echo had wrapped to
// a new row, the cursor goes back to column 80 of the row above, so a long line
// is erased where it was drawn rather than left standing at the left edge.
void EraseOne(Console& console) {
  if (console.WhereX() > 1) {
    console.Write("\b \b");
    return;
  }
  const int row = console.WhereY();
  if (row <= 1) return;  // the start of the line has scrolled out of the window
  console.GotoXY(Console::kColumns, row - 1);
  console.WriteChar(' ');  // wraps to column 1 of row, which is not the bottom: no scroll
  console.GotoXY(Console::kColumns, row - 1);
}

}  // namespace

std::string LineInput::ReadLine(Machine& machine) {
  Console& console = machine.console();
  std::string line;
  auto take = [&](std::uint8_t c) {
    if (line.size() >= kMaxLength) return;  // ignored until Enter
    line.push_back(static_cast<char>(c));
    console.WriteChar(c);
  };
  auto eraseAll = [&] {
    while (!line.empty()) {
      line.pop_back();
      EraseOne(console);
    }
  };

  for (;;) {
    machine.Flush();  // the echo so far is on screen before we wait
    const std::uint8_t c = machine.ReadKey();
    switch (c) {
      case key::kExtended:
        machine.ReadKey();  // its scan code: function and cursor keys do nothing here
        break;
      case key::kEnter:
        console.WriteChar(13);
        console.WriteChar(10);
        machine.Flush();
        previous_ = line;
        return line;
      case key::kBackspace:
      case key::kCtrlS:
        if (!line.empty()) {
          line.pop_back();
          EraseOne(console);
        }
        break;
      case key::kEsc:
      case key::kCtrlA:
        eraseAll();
        break;
      case key::kCtrlD:
        if (line.size() < previous_.size()) take(static_cast<std::uint8_t>(previous_[line.size()]));
        break;
      case key::kCtrlF:
        while (line.size() < previous_.size() && line.size() < kMaxLength)
          take(static_cast<std::uint8_t>(previous_[line.size()]));
        break;
      default:
        if (c >= key::kFirstGlyph) take(c);  // other control keys are ignored
        break;
    }
  }
}

}  // namespace varn
