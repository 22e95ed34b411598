// Clears, scrolls and writes of the console against a plain screen that does
// every one of them in full, byte by byte: a clear that leaves any cell alone
// must leave it exactly as the full clear would have.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/console.h"

namespace varn {
namespace {

constexpr int kColumns = Console::kColumns;
constexpr int kRows = Console::kRows;

// The screen as the BIOS describes it, each operation done on every cell it names.
struct PlainScreen {
  std::array<std::array<Cell, kColumns>, kRows> cells{};
  // The window's edges are screen rows, while x and y count from 1 inside the window.
  int top = 1, bottom = kRows, x = 1, y = 1, beeps = 0;
  std::uint8_t attr = 0x07;

  // Window row y is screen row top - 1 + y, and the array index is one less. In a window from row
  // 5, y = 1 gives index 4.
  Cell& Here() { return cells[top - 2 + y][x - 1]; }
  // Takes a screen row, not a window row, and fills to column 80 in the colour set at that moment.
  void Blank(int screenRow, int fromColumn) {
    for (int c = fromColumn; c <= kColumns; ++c) cells[screenRow - 1][c - 1] = Cell{' ', attr};
  }
  // The column is left alone, so a bare LF goes straight down. On the window's last row the window
  // scrolls instead and the cursor stays.
  void LineFeed() {
    if (y < bottom - top + 1) {
      ++y;
      return;
    }
    // Going from the top down copies each row before it is overwritten; the other way round would
    // spread the bottom row over the whole window. Rows outside the window are not touched. In a
    // window of one row the loop does nothing and the row is just blanked.
    for (int r = top; r < bottom; ++r) cells[r - 1] = cells[r];
    Blank(bottom, 1);
  }
  void Put(std::uint8_t c) {
    if (c == 7) {
      ++beeps;
    } else if (c == 8) {
      // Backspace only moves the cursor: it stops at column 1 and erases nothing.
      if (x > 1) --x;
    } else if (c == 10) {
      LineFeed();
    } else if (c == 13) {
      x = 1;
    } else {
      Here() = Cell{c, attr};
      // The wrap comes as soon as column 80 is filled, not with the next character, so a glyph in
      // the last cell of the window scrolls it at once.
      if (++x > kColumns) {
        x = 1;
        LineFeed();
      }
    }
  }
  void Put(std::string_view text) {
    for (char c : text) Put(static_cast<std::uint8_t>(c));
  }
  void Clear() {
    for (int r = top; r <= bottom; ++r) Blank(r, 1);
    x = y = 1;
  }
  void ClearEol() { Blank(top - 1 + y, x); }
  void GotoXY(int column, int row) {
    // A target outside the window is ignored and the cursor stays. In a window from 5 to 10 the
    // highest row accepted is 6.
    if (column < 1 || column > kColumns || row < 1 || row > bottom - top + 1) return;
    x = column;
    y = row;
  }
  void SetWindow(int t, int b) {
    // An impossible window changes nothing. A valid one sends the cursor to its top left corner
    // and leaves every cell as it is.
    if (t < 1 || b > kRows || t > b) return;
    top = t;
    bottom = b;
    x = y = 1;
  }
};

// Every cell as read back (each cell and each row's bytes), the cursor, the
// window and the beeps.
void ExpectSame(const Console& console, const PlainScreen& plain, const std::string& step) {
  for (int r = 1; r <= kRows; ++r) {
    std::string bytes;
    for (int c = 1; c <= kColumns; ++c) {
      ASSERT_EQ(console.At(c, r), plain.cells[r - 1][c - 1]) << step << ": row " << r << ", column " << c;
      bytes.push_back(static_cast<char>(plain.cells[r - 1][c - 1].ch));
    }
    ASSERT_EQ(console.RowText(r), bytes) << step << ": row " << r;
  }
  ASSERT_EQ(console.WhereX(), plain.x) << step;
  ASSERT_EQ(console.WhereY(), plain.y) << step;
  ASSERT_EQ(console.WindowTop(), plain.top) << step;
  ASSERT_EQ(console.WindowBottom(), plain.bottom) << step;
  ASSERT_EQ(console.BeepCount(), plain.beeps) << step;
}

// One step done on both screens.
struct Step {
  const char* name;
  std::function<void(Console&)> console;
  std::function<void(PlainScreen&)> plain;
};

Step Text(std::string text) {
  // The text is captured by value because the step runs long after this function has returned.
  return {"write", [text](Console& c) { c.Write(text); }, [text](PlainScreen& p) { p.Put(text); }};
}
Step Colour(std::uint8_t attr) {
  return {"colour", [attr](Console& c) { c.SetAttr(attr); }, [attr](PlainScreen& p) { p.attr = attr; }};
}
Step Goto(int column, int row) {
  return {"goto", [=](Console& c) { c.GotoXY(column, row); }, [=](PlainScreen& p) { p.GotoXY(column, row); }};
}
Step Window(int top, int bottom) {
  return {"window", [=](Console& c) { c.SetWindow(top, bottom); },
          [=](PlainScreen& p) { p.SetWindow(top, bottom); }};
}
// The glyphs must hold none of the bytes 7, 8, 10 and 13, because the plain screen would obey them
// as controls.
Step Glyphs(std::string glyphs) {
  return {"glyphs", [glyphs](Console& c) { c.WriteGlyphs(glyphs); },
          [glyphs](PlainScreen& p) { p.Put(glyphs); }};
}
const Step kClear{"clear", [](Console& c) { c.ClearScreen(); }, [](PlainScreen& p) { p.Clear(); }};
const Step kClearEol{"clear to end of line", [](Console& c) { c.ClearEol(); },
                     [](PlainScreen& p) { p.ClearEol(); }};

TEST(ConsoleClear, CellsAsAFullClearLeavesThem) {
  const std::string longRow(120, 'L');  // wraps onto the next row
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The cases turn on what a row still holds when a clear meets it: how far it was written, in
  // which colour it was last blanked, and whether a scroll moved it. A clear that skips cells it
  // takes for blank already would go wrong in one of these.
  const Case cases[] = {
      {"a clear after rows were written", {Text("one\r\ntwo\r\n" + longRow), kClear}},
      {"a clear with nothing written since the last", {Text("x"), kClear, kClear, Text("y"), kClear}},
      {"a clear in another colour than the last", {Text("abc"), kClear, Colour(0x1E), kClear}},
      {"a clear back in the first colour",
       {kClear, Colour(0x1E), Goto(70, 3), Text("tail"), kClear, Colour(0x07), kClear}},
      {"a row written in another colour, cleared in the first",
       {Colour(0x4F), Text("red"), Colour(0x07), kClear}},
      {"a glyph at column 80", {Goto(80, 12), Text("*"), kClear}},
      {"clear to end of line, then a clear", {Text("0123456789"), Goto(4, 1), kClearEol, kClear}},
      {"clear to end of line in another colour, then a clear in it",
       {Text("0123456789"), Colour(0x1E), Goto(4, 1), kClearEol, kClear}},
      {"clear to end of line over a longer row's blanks",
       {Text(std::string(60, 'w')), Goto(20, 1), kClearEol, Goto(10, 1), kClearEol, Goto(40, 1), Text("z"),
        kClear}},
      {"clear to end of line past what was written", {Text("ab"), Goto(30, 1), kClearEol, kClear}},
      {"a scroll carries a written row up",
       {Window(1, 3), Goto(1, 3), Text(std::string(50, 's')), Text("\r\n\r\n"), kClear}},
      {"a scroll over rows of other colours",
       {Window(2, 5), Colour(0x1E), kClear, Colour(0x07), Goto(1, 4), Text("row four\r\nrow five\n\n\n"),
        kClear, Colour(0x1E), kClear}},
      {"a scroll's new row in another colour",
       {Window(1, 2), Colour(0x30), Text("a\nb\nc\nd"), Colour(0x07), kClear}},
      {"a window smaller than the screen",
       {Text("above"), Window(5, 10), Text("inside\r\ninside"), Colour(0x1E), kClear, Window(1, 25),
        Colour(0x07), kClear}},
      {"rows outside the window kept through its clears",
       {Goto(1, 20), Text("below"), Window(3, 8), Text("in"), kClear, Window(1, 25), Goto(1, 20), Text("b"),
        kClear}},
      {"a mode set after writes",
       {Colour(0x1E), Text("colour"),
        Step{"mode", [](Console& c) { c.SetVideoMode(Console::kVideoModeColour80); },
             [](PlainScreen& p) {
               p.top = 1;
               p.bottom = kRows;
               // The colour has to be set before the clear, which paints with the current one.
               p.attr = 0x07;
               p.Clear();
             }}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Console console;
    PlainScreen plain;
    int n = 0;
    for (const Step& step : c.steps) {
      step.console(console);
      step.plain(plain);
      // Comparing after each step and not just at the end makes the failure name the first step
      // that differs.
      ExpectSame(console, plain, std::to_string(++n) + " " + step.name);
    }
  }
}

// Long runs of every kind of step (texts with controls, runs of glyphs alone)
// in a few colours, so clears meet rows written, cleared and scrolled in the
// same and in other colours.
TEST(ConsoleClear, RandomStepsAsThePlainScreen) {
  // Fixed seeds make every run repeat the same steps. The generator changes the loop's own copy,
  // which is why the trace text is made first.
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto next = [&seed](std::uint32_t below) {
      seed = seed * 1103515245u + 12345u;
      // The low 8 bits are dropped because in a generator modulo a power of two they repeat after
      // very short cycles.
      return (seed >> 8) % below;
    };
    // The usual colour is listed twice, so half the colour steps return to it and clears often
    // meet rows already blank in the same colour.
    const std::uint8_t colours[] = {0x07, 0x07, 0x1E, 0x4F};
    Console console;
    PlainScreen plain;
    for (int i = 0; i < 3000; ++i) {
      Step step = kClear;
      switch (next(10)) {
        case 0:
          step = kClear;
          break;
        case 1:
          step = kClearEol;
          break;
        case 2:
          step = Colour(colours[next(4)]);
          break;
        case 3:
          // Columns run from 0 to 81 and rows from 0 to 26, so some targets lie outside the screen
          // and must be ignored by both.
          step = Goto(static_cast<int>(next(82)), static_cast<int>(next(27)));
          break;
        case 4: {
          const int top = static_cast<int>(1 + next(25));
          // The bottom is drawn from top to 25, so the window is always valid: with top at 20 the
          // offset is 0 to 5.
          step = Window(top, top + static_cast<int>(next(26 - top)));
          break;
        }
        case 5: {
          std::string glyphs;  // a run without controls, as the ANSI emulator hands one over
          // The length is drawn once, when the loop starts. About half the runs stay under 12 and
          // the rest reach up to 199, enough to wrap over three or more rows.
          for (std::uint32_t n = next(next(2) ? 12 : 200); n > 0; --n)
            glyphs.push_back(static_cast<char>(' ' + next(95)));
          step = Glyphs(glyphs);
          break;
        }
        // Values 6 to 9 come here, so about four steps in ten write text.
        default: {
          std::string text;
          for (std::uint32_t n = next(next(2) ? 12 : 200); n > 0; --n) {
            const char* const controls = "\r\n\b\a";
            // About one byte in six is a control; the others run from '!' to 'z'.
            text.push_back(next(6) == 0 ? controls[next(4)] : static_cast<char>('!' + next(90)));
          }
          step = Text(text);
          break;
        }
      }
      step.console(console);
      step.plain(plain);
      ExpectSame(console, plain, "step " + std::to_string(i) + " " + step.name);
      // The two screens stay different after a mismatch, so going on would only repeat the failure
      // for the remaining steps.
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Hosts redraw when the generation moves: a write moves it once a control and
// once a run of glyphs, however many rows the run takes.
TEST(ConsoleClear, WritesMoveTheGenerationOnceAPiece) {
  struct Case {
    std::string text;
    std::uint64_t moves;
  };
  // In "ab\r\ncd" the two runs and the two controls make 4. The 200 glyphs take three rows and
  // still count 1, and byte 1 is a glyph here, so it doesn't split its run. An empty write must
  // not cause a redraw.
  const Case cases[] = {
      {"", 0},     {"abc", 1},    {"\r\n", 2}, {"ab\r\ncd", 4}, {std::string(200, 'g'), 1},
      {"\a\a", 2}, {"a\x01z", 1},
  };
  for (const auto& c : cases) {
    Console console;
    const std::uint64_t before = console.Generation();
    console.Write(c.text);
    // Only the difference is compared, so the test doesn't depend on the number a new console
    // starts with.
    EXPECT_EQ(console.Generation() - before, c.moves) << "\"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace varn
