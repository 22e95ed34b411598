#include "platform/devices/console.h"

#include <gtest/gtest.h>

#include <string>

namespace varn {
namespace {

std::string Trimmed(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

TEST(Console, Column80OfRow24ScrollsTheWindowAndLeavesRow25) {
  Console console;
  console.GotoXY(1, 25);
  console.Write("status line");
  console.SetWindow(1, 24);
  console.GotoXY(1, 1);
  console.Write("top");
  console.GotoXY(80, 24);
  console.Write("*");
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 24);
  EXPECT_EQ(console.At(80, 23).ch, '*') << "row 24 moved up one";
  EXPECT_EQ(Trimmed(console.RowText(24)), "") << "a fresh bottom row";
  EXPECT_EQ(Trimmed(console.RowText(1)), "") << "the top row scrolled away";
  EXPECT_EQ(Trimmed(console.RowText(25)), "status line") << "row 25 is outside the window";
}

TEST(Console, CursorMovesOutsideTheWindowAreIgnored) {
  struct Case {
    const char* name;
    int column, row;
    int expectX, expectY;
  };
  const Case cases[] = {
      {"inside", 10, 5, 10, 5},          {"column 0", 0, 5, 3, 2},
      {"column 81", 81, 5, 3, 2},        {"row 0", 10, 0, 3, 2},
      {"below the window", 1, 11, 3, 2}, {"last row of the window", 80, 10, 80, 10},
      {"negative", -1, -1, 3, 2},
  };
  for (const auto& c : cases) {
    Console console;
    console.SetWindow(5, 14);  // ten rows
    console.GotoXY(3, 2);
    console.GotoXY(c.column, c.row);
    EXPECT_EQ(console.WhereX(), c.expectX) << c.name;
    EXPECT_EQ(console.WhereY(), c.expectY) << c.name;
  }
}

TEST(Console, ClearsUseTheCurrentColours) {
  Console console;
  console.Write("0123456789");
  console.GotoXY(4, 1);
  console.TextColor(14);
  console.TextBackground(1);
  console.ClearEol();
  EXPECT_EQ(Trimmed(console.RowText(1)), "012");
  EXPECT_EQ(console.At(3, 1), (Cell{'2', 0x07}));
  EXPECT_EQ(console.At(4, 1), (Cell{' ', 0x1E}));
  EXPECT_EQ(console.At(80, 1), (Cell{' ', 0x1E}));
  EXPECT_EQ(console.WhereX(), 4) << "clear to end of line leaves the cursor";

  console.TextBackground(4);
  console.SetWindow(3, 4);
  console.ClearScreen();
  EXPECT_EQ(console.At(1, 3).attr, 0x4E);
  EXPECT_EQ(console.At(80, 4).attr, 0x4E);
  EXPECT_EQ(console.At(1, 5).attr, 0x07) << "only the window is cleared";
  EXPECT_EQ(console.At(1, 1).ch, '0');
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 1);
}

TEST(Console, ControlCharacters) {
  Console console;
  console.Write("ab\x07");
  EXPECT_EQ(console.BeepCount(), 1);
  EXPECT_EQ(console.WhereX(), 3) << "BEL does not move";
  console.Write("\bX");
  EXPECT_EQ(Trimmed(console.RowText(1)), "aX") << "BS moves left without erasing";
  console.Write("\r\b\b");
  EXPECT_EQ(console.WhereX(), 1) << "BS stops at column 1";
  console.Write("\n");
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 2) << "LF moves down and keeps the column";
  console.Write("cd\n");
  EXPECT_EQ(console.WhereX(), 3);
  EXPECT_EQ(console.WhereY(), 3);
  console.Write(std::string("\x01\x1a\x1b\xff", 4));
  EXPECT_EQ(console.RowText(3).substr(2, 4), std::string("\x01\x1a\x1b\xff", 4)) << "other bytes are glyphs";
}

// A text written in pieces of any size leaves the cells, cursor and beeps that
// the same bytes leave written one at a time: every byte value, controls at
// every place within a 16-byte block and across blocks, rows wrapped and the
// window scrolled.
TEST(Console, WrittenInPiecesAsByteByByte) {
  std::string text;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const auto r = static_cast<std::uint8_t>(seed >> 16);
    // Mostly glyphs, with controls and the bytes just around them often.
    text.push_back(static_cast<char>(r % 4 == 0 ? r % 16 : r));
  }
  for (const std::size_t piece : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 33, 80, 5000}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Console bytes, pieces;
    bytes.SetWindow(3, 22);
    pieces.SetWindow(3, 22);
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const std::string_view part = std::string_view(text).substr(at, piece);
      const int colour = static_cast<int>(at / piece % 32);
      bytes.TextColor(colour);
      pieces.TextColor(colour);
      for (char c : part) bytes.WriteChar(static_cast<std::uint8_t>(c));
      pieces.Write(part);
    }
    for (int row = 1; row <= Console::kRows; ++row)
      for (int column = 1; column <= Console::kColumns; ++column)
        ASSERT_EQ(pieces.At(column, row), bytes.At(column, row)) << "row " << row << ", column " << column;
    EXPECT_EQ(pieces.WhereX(), bytes.WhereX());
    EXPECT_EQ(pieces.WhereY(), bytes.WhereY());
    EXPECT_EQ(pieces.BeepCount(), bytes.BeepCount());
  }
}

TEST(Console, WindowChanges) {
  Console console;
  console.SetWindow(10, 12);
  EXPECT_EQ(console.WindowTop(), 10);
  EXPECT_EQ(console.WhereY(), 1) << "a new window homes the cursor";
  console.Write("one\r\ntwo\r\nthree\r\nfour");
  EXPECT_EQ(Trimmed(console.RowText(9)), "");
  EXPECT_EQ(Trimmed(console.RowText(10)), "two");
  EXPECT_EQ(Trimmed(console.RowText(12)), "four");
  EXPECT_EQ(Trimmed(console.RowText(13)), "");
  for (auto [top, bottom] : {std::pair{0, 5}, {5, 26}, {12, 11}}) {
    console.SetWindow(top, bottom);
    EXPECT_EQ(console.WindowTop(), 10) << "invalid window " << top << "-" << bottom << " ignored";
    EXPECT_EQ(console.WindowBottom(), 12);
  }
  console.SetWindow(1, 25);
  console.GotoXY(80, 25);
  console.Write("!");
  EXPECT_EQ(console.At(80, 24).ch, '!') << "the whole screen scrolls when the window is the screen";
}

TEST(Console, ColoursShapeAndMode) {
  Console console;
  console.TextColor(16 + 12);
  EXPECT_EQ(console.Attr(), 0x8C) << "16 and up blink";
  console.TextBackground(9);
  EXPECT_EQ(console.Attr(), 0x9C) << "a background takes three bits and keeps blink";
  console.TextColor(2);
  EXPECT_EQ(console.Attr(), 0x12) << "a colour under 16 clears blink and keeps the background";
  console.SetCursorShape(0x20, 0);
  EXPECT_TRUE(console.CursorHidden());
  console.SetCursorShape(6, 7);
  EXPECT_FALSE(console.CursorHidden());
  console.SetWindow(2, 3);
  console.Write("x");
  console.SetVideoMode(Console::kVideoModeColour80);
  EXPECT_EQ(console.WindowTop(), 1);
  EXPECT_EQ(console.WindowBottom(), 25);
  EXPECT_EQ(console.Attr(), 0x07);
  EXPECT_EQ(console.At(2, 2), (Cell{' ', 0x07})) << "a mode set clears the screen";
}

}  // namespace
}  // namespace varn
