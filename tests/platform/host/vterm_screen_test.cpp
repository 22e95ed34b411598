// The test harness's terminal: BBS rules on CP437 input, glyphs and colours back.
#include "support/vterm_screen.h"

#include <gtest/gtest.h>

#include "platform/host/session/cp437.h"

namespace varn::test {
namespace {

TEST(VtermScreen, AllCp437GlyphsComeBack) {
  VtermScreen screen;
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27) continue;
    bytes.push_back(static_cast<char>(b));
  }
  screen.Feed(bytes);
  std::string shown;
  for (int r = 1; r <= 4; ++r) shown += screen.RowText(r);
  EXPECT_EQ(shown.substr(0, bytes.size()), bytes);
}

TEST(VtermScreen, PcAnsiDriverRules) {
  struct Case {
    const char* name;
    std::string bytes;
    int column, row;  // cursor afterwards
    int probeColumn, probeRow;
    ScreenCell probe;
  };
  const Case cases[] = {
      {"column 80 wraps at once", std::string(80, 'x'), 1, 2, 80, 1, {'x', 7, 0, false}},
      {"ESC[2J homes", "\x1b[5;5Hab\x1b[2J", 1, 1, 5, 5, {' ', 7, 0, false}},
      {"ESC[s / ESC[u", "\x1b[3;10H\x1b[s\x1b[20;1Hzz\x1b[uy", 11, 3, 10, 3, {'y', 7, 0, false}},
      {"bold brightens", "\x1b[1;31mR", 2, 1, 1, 1, {'R', 12, 0, false}},
      {"PC colour order", "\x1b[0;34;43mB", 2, 1, 1, 1, {'B', 1, 6, false}},
      {"blink", "\x1b[5;37mb", 2, 1, 1, 1, {'b', 7, 0, true}},
      {"erase uses the background", "\x1b[44m\x1b[2J", 1, 1, 40, 12, {' ', 7, 1, false}},
      {"control glyphs are text", "\x01\x1a\x7f", 4, 1, 2, 1, {0x1A, 7, 0, false}},
      {"bottom row wrap scrolls", "\x1b[25;80Hq", 1, 25, 80, 24, {'q', 7, 0, false}},
  };
  for (const auto& c : cases) {
    VtermScreen screen;
    // Split feeding must not change the result.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      VtermScreen split;
      split.Feed(std::string_view(c.bytes).substr(0, cut));
      split.Feed(std::string_view(c.bytes).substr(cut));
      EXPECT_EQ(split.CellAt(c.probeColumn, c.probeRow), c.probe) << c.name << " cut at " << cut;
    }
    screen.Feed(c.bytes);
    EXPECT_EQ(screen.CursorColumn(), c.column) << c.name;
    EXPECT_EQ(screen.CursorRow(), c.row) << c.name;
    EXPECT_EQ(screen.CellAt(c.probeColumn, c.probeRow), c.probe) << c.name;
  }
}

TEST(VtermScreen, Utf8InputMapsBackToCp437) {
  VtermScreen screen;
  screen.Feed("\x1b[1;1H\xe2\x98\xba\xe2\x95\x94\x1b[91;44m\xc3\xa9", Encoding::kUtf8);
  EXPECT_EQ(screen.CellAt(1, 1).ch, 0x01);
  EXPECT_EQ(screen.CellAt(2, 1).ch, 0xC9);
  EXPECT_EQ(screen.CellAt(3, 1), (ScreenCell{0x82, 12, 1, false}));
}

TEST(VtermScreen, DiffNamesTheCellAndShowsBothRows) {
  Console console;
  console.Write("Hello");
  VtermScreen screen;
  screen.Feed("Hello");
  EXPECT_EQ(DiffAgainstConsole(screen, console), "");
  screen.Feed("\x1b[1;2H\x1b[32mu");
  const std::string diff = DiffAgainstConsole(screen, console);
  EXPECT_NE(diff.find("row 1 col 2: model 65 fg 7 bg 0, terminal 75 fg 2 bg 0"), std::string::npos) << diff;
  EXPECT_NE(diff.find("terminal |Hullo"), std::string::npos) << diff;
}

}  // namespace
}  // namespace varn::test
