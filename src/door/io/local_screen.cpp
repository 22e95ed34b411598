#include "door/io/local_screen.h"

namespace varn {

namespace {
constexpr std::string_view kCursorControls{"\a\b\n\r"};
}  // namespace

void LocalScreen::ShowByte(std::uint8_t c) {
  if (!DisplayOn()) return HiddenMove(std::string_view(reinterpret_cast<const char*>(&c), 1));
  if (emulation_) {
    emulator_.Emulate(c);
  } else {
    console_.WriteChar(c);
  }
}

void LocalScreen::ShowBlock(std::string_view block) {
  if (DisplayOn()) return Draw(block);
  for (std::size_t i = 0; i < block.size(); ++i) HiddenMove(block.substr(i, 1));
}

void LocalScreen::HiddenMove(std::string_view text) {
  const bool plain = text.find_first_of(kCursorControls) == std::string_view::npos;
  if (plain) {
    // Past column 80 the move is refused by the console and the cursor stays.
    if (text.size() <= static_cast<std::size_t>(Console::kColumns))
      console_.GotoXY(console_.WhereX() + static_cast<int>(text.size()), console_.WhereY());
    return;
  }
  // BS, CR and LF move the hidden cursor as they would move a shown one, so
  // that the chat, which steers by the cursor, works with the screen off too.
  for (char c : text) {
    const int column = console_.WhereX();
    const int row = console_.WhereY();
    switch (c) {
      case '\a':
        break;
      case '\b':
        if (column > 1) console_.GotoXY(column - 1, row);
        break;
      case '\r':
        console_.GotoXY(1, row);
        break;
      case '\n':
        console_.GotoXY(column, row + 1);
        break;
      default:
        console_.GotoXY(column + 1, row);
        break;
    }
  }
}

}  // namespace varn
