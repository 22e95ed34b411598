#include "platform/console.h"

#include <algorithm>

namespace varn {

Console::Console() = default;

void Console::WriteChar(std::uint8_t c) {
  Touch();
  switch (c) {
    case 7:
      ++beeps_;
      return;
    case 8:
      if (cursorColumn_ > 1) --cursorColumn_;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      cursorColumn_ = 1;
      return;
    default:
      break;
  }
  Cell& cell = cells_[windowTop_ - 1 + cursorRow_ - 1][cursorColumn_ - 1];
  cell.ch = c;
  cell.attr = attr_;
  if (++cursorColumn_ > kColumns) {
    cursorColumn_ = 1;
    LineFeed();
  }
}

void Console::Write(std::string_view text) {
  // Runs of glyphs at once, the controls between them one by one.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && !IsControl(static_cast<std::uint8_t>(text[end]))) ++end;
    if (end > i) WriteGlyphs(text.substr(i, end - i));
    if (end < text.size()) WriteChar(static_cast<std::uint8_t>(text[end++]));
    i = end;
  }
}

void Console::WriteGlyphs(std::string_view glyphs) {
  if (glyphs.empty()) return;
  Touch();
  while (!glyphs.empty()) {
    auto& row = cells_[static_cast<std::size_t>(windowTop_ - 1 + cursorRow_ - 1)];
    const std::size_t room = static_cast<std::size_t>(kColumns - cursorColumn_ + 1);
    const std::size_t count = std::min(room, glyphs.size());
    Cell* cell = &row[static_cast<std::size_t>(cursorColumn_ - 1)];
    for (std::size_t i = 0; i < count; ++i) cell[i] = Cell{static_cast<std::uint8_t>(glyphs[i]), attr_};
    glyphs.remove_prefix(count);
    cursorColumn_ += static_cast<int>(count);
    if (cursorColumn_ > kColumns) {
      cursorColumn_ = 1;
      LineFeed();
    }
  }
}

void Console::WriteLn(std::string_view text) {
  Write(text);
  WriteChar(13);
  WriteChar(10);
}

void Console::LineFeed() {
  if (cursorRow_ < windowBottom_ - windowTop_ + 1) {
    ++cursorRow_;
  } else {
    ScrollWindowUp();
  }
}

void Console::ScrollWindowUp() {
  for (int r = windowTop_; r < windowBottom_; ++r) cells_[r - 1] = cells_[r];
  for (Cell& cell : cells_[windowBottom_ - 1]) cell = Cell{' ', attr_};
}

void Console::GotoXY(int column, int row) {
  const int height = windowBottom_ - windowTop_ + 1;
  if (column < 1 || column > kColumns || row < 1 || row > height) return;
  cursorColumn_ = column;
  cursorRow_ = row;
  Touch();
}

void Console::SetWindow(int topRow, int bottomRow) {
  if (topRow < 1 || bottomRow > kRows || topRow > bottomRow) return;
  windowTop_ = topRow;
  windowBottom_ = bottomRow;
  cursorColumn_ = 1;
  cursorRow_ = 1;
  Touch();
}

void Console::ClearScreen() {
  for (int r = windowTop_; r <= windowBottom_; ++r)
    for (Cell& cell : cells_[r - 1]) cell = Cell{' ', attr_};
  cursorColumn_ = 1;
  cursorRow_ = 1;
  Touch();
}

void Console::ClearEol() {
  auto& row = cells_[windowTop_ - 1 + cursorRow_ - 1];
  for (int c = cursorColumn_; c <= kColumns; ++c) row[c - 1] = Cell{' ', attr_};
  Touch();
}

void Console::TextColor(int colour) {
  // The CRT unit keeps the background nibble, sets the low nibble, and turns the
  // blink bit on for colours of 16 and up.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x0F) | ((colour & 0x10) ? kBlinkBit : 0));
}

void Console::TextBackground(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  cursorStart_ = start;
  cursorEnd_ = end;
  Touch();
}

void Console::SetVideoMode(int mode) {
  videoMode_ = mode;
  windowTop_ = 1;
  windowBottom_ = kRows;
  attr_ = 0x07;
  ClearScreen();
}

std::string Console::RowText(int row) const {
  std::string text;
  for (const Cell& cell : cells_[row - 1]) text.push_back(static_cast<char>(cell.ch));
  return text;
}

}  // namespace varn
