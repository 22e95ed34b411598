// The local ANSI emulator's own rules: each case is fed whole, one byte at a
// time and cut at every position, and must leave the same console.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "door/io/local_ansi_emulator.h"
#include "platform/devices/console.h"

namespace varn {
namespace {

struct Expect {
  int column, row;
  int fg, bg;
  bool blink;
};

struct Case {
  const char* name;
  std::string setup;  // fed before (whole), e.g. a cursor position
  std::string input;
  Expect expect;
  std::string row1 = {};  // when set, the text of row 1 from column 1
};

int Fg(const Console& c) { return c.Attr() & 0x0F; }
int Bg(const Console& c) { return (c.Attr() >> 4) & 0x07; }
bool Blink(const Console& c) { return (c.Attr() & Console::kBlinkBit) != 0; }

void Check(const Console& console, const Case& c, const std::string& how) {
  SCOPED_TRACE(std::string(c.name) + " fed " + how);
  EXPECT_EQ(console.WhereX(), c.expect.column);
  EXPECT_EQ(console.WhereY(), c.expect.row);
  EXPECT_EQ(Fg(console), c.expect.fg);
  EXPECT_EQ(Bg(console), c.expect.bg);
  EXPECT_EQ(Blink(console), c.expect.blink);
  if (!c.row1.empty()) {
    EXPECT_EQ(console.RowText(1).substr(0, c.row1.size()), c.row1);
  }
}

const Case kCases[] = {
    // ESC[1m alone brightened index 0 to 8; after ESC x bold is off, so a later
    // colour is normal again.
    {"ESC x shows the ESC glyph, drops x, bold off",
     "\x1b[1m",
     "\x1bxA",
     {3, 1, 8, 0, false},
     "\x1b"
     "A"},
    {"after ESC x the next colour is not bold", "\x1b[1m\x1bx", "\x1b[32m", {2, 1, 2, 0, false}},
    {"ESC[12;5H", "", "\x1b[12;5H", {5, 12, 7, 0, false}},
    {"ESC[H homes", "\x1b[12;5H", "\x1b[H", {1, 1, 7, 0, false}},
    {"ESC[5H goes to column 1", "\x1b[12;5H", "\x1b[5H", {1, 5, 7, 0, false}},
    {"ESC[;5H row 1", "", "\x1b[;5H", {5, 1, 7, 0, false}},
    {"ESC[3;5f", "", "\x1b[3;5f", {5, 3, 7, 0, false}},
    {"ESC[100C counts two digits", "", "\x1b[100C", {11, 1, 7, 0, false}},
    {"ESC[C moves one", "", "\x1b[C", {2, 1, 7, 0, false}},
    {"forward past column 80 is skipped", "\x1b[1;75H", "\x1b[6C", {75, 1, 7, 0, false}},
    {"forward to column 80 is taken", "\x1b[1;75H", "\x1b[5C", {80, 1, 7, 0, false}},
    {"up past row 1 is skipped", "\x1b[3;4H", "\x1b[3A", {4, 3, 7, 0, false}},
    {"up to row 1", "\x1b[3;4H", "\x1b[2A", {4, 1, 7, 0, false}},
    {"down", "\x1b[3;4H", "\x1b[10B", {4, 13, 7, 0, false}},
    {"back past column 1 is skipped", "\x1b[3;4H", "\x1b[4D", {4, 3, 7, 0, false}},
    {"back", "\x1b[3;4H", "\x1b[3D", {1, 3, 7, 0, false}},
    {"ESC[0;1;33m yellow on black", "\x1b[44m", "\x1b[0;1;33m", {1, 1, 14, 0, false}},
    {"ESC[44m keeps the foreground", "\x1b[32m", "\x1b[44m", {1, 1, 2, 1, false}},
    {"ESC[1m brightens", "\x1b[31m", "\x1b[1m", {1, 1, 12, 0, false}},
    {"ESC[5;31m blinking red", "", "\x1b[5;31m", {1, 1, 4, 0, true}},
    {"ESC[300m is 30 then 0: black on black", "\x1b[47m", "\x1b[300m", {1, 1, 0, 0, false}},
    {"ESC[0m resets to grey, index 7", "\x1b[1;31;44m", "\x1b[0m", {1, 1, 7, 0, false}},
    {"ESC[0;44m grey on blue", "\x1b[1;31m", "\x1b[0;44m", {1, 1, 7, 1, false}},
    {"ESC[0;32m keeps no background", "\x1b[44m", "\x1b[0;32m", {1, 1, 2, 0, false}},
    {"ESC[m brightens the index", "\x1b[32m", "\x1b[m", {1, 1, 10, 0, false}},
    {"ESC[7m has no effect but brightens", "\x1b[34m", "\x1b[7m", {1, 1, 9, 0, false}},
    {"bold stays for the next sequence", "\x1b[1m", "\x1b[32m", {1, 1, 10, 0, false}},
    {"ESC[2J clears", "\x1b[5;5Hxyz", "\x1b[2J", {1, 1, 7, 0, false}, "    "},
    {"CR cuts a sequence; the next one works", "", "\x1b[1;3\r\x1b[5;6H", {6, 5, 7, 0, false}},
    {"unknown final h keeps collecting", "", "\x1b[?7h;1;31m", {1, 1, 12, 0, false}},
    {"TAB at column 7 writes one space", "\x1b[1;7H", "\t", {8, 1, 7, 0, false}},
    {"TAB at column 8 writes eight", "\x1b[1;8H", "\t", {16, 1, 7, 0, false}},
    {"TAB inside a sequence acts", "", "\x1b[1\t;31m", {8, 1, 12, 0, false}},
    {"FF clears inside a sequence", "abc\x1b[3;3H", "\x1b[1\f;31m", {1, 1, 12, 0, false}, "   "},
    {"ESC[s and ESC[u", "\x1b[4;9H", "\x1b[s\x1b[20;2H\x1b[u", {9, 4, 7, 0, false}},
    {"ESC[K clears to the end", "abcdef\x1b[1;3H", "\x1b[K", {3, 1, 7, 0, false}, "ab    "},
    {"Ctrl-N final shows the text", "", "\x1b[12\x0e", {1, 2, 7, 0, false}, "[12\x0e"},
    {"plain text is written", "", "Hi", {3, 1, 7, 0, false}, "Hi"},
    {"ESC ESC [ restarts", "", "\x1b\x1b[4;4H", {4, 4, 7, 0, false}},
};

TEST(LocalAnsiEmulator, EdgeCasesWholeAndByteByByte) {
  for (const Case& c : kCases) {
    Console whole;
    LocalAnsiEmulator a(whole);
    a.Emulate(c.setup);
    a.Emulate(c.input);
    Check(whole, c, "whole");

    Console bytes;
    LocalAnsiEmulator b(bytes);
    b.Emulate(c.setup);
    for (char ch : c.input) b.Emulate(static_cast<std::uint8_t>(ch));
    Check(bytes, c, "byte by byte");

    for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
      Console split;
      LocalAnsiEmulator s(split);
      s.Emulate(c.setup);
      s.Emulate(std::string_view(c.input).substr(0, cut));
      s.Emulate(std::string_view(c.input).substr(cut));
      Check(split, c, "cut at " + std::to_string(cut));
    }
  }
}

// Text goes to the console in runs: the screen (every cell and attribute),
// the cursor and the beeps are those of the same bytes fed one at a time,
// where a run wraps at column 80, scrolls the window, or meets a control, an
// escape sequence or a tab in its middle. The console's own Write runs too.
TEST(LocalAnsiEmulator, TextRunsLeaveTheScreenOfByteByByte) {
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text.push_back(static_cast<char>('!' + i % 90));
  const struct {
    const char* name;
    int windowTop, windowBottom;
    std::string setup;
    std::string input;
  } cases[] = {
      {"a run past column 80 wraps", 1, 25, "\x1b[1;70H", long_text},
      {"a run past the window's bottom scrolls it", 3, 10, "\x1b[8;1H", long_text + long_text},
      {"controls in a run", 1, 25, "\x1b[2;78H", "abc\adef\bgh\r\nij\n\x01\xff" + long_text},
      {"sequences, tabs and form feeds in a run", 1, 25, "",
       "ab\x1b[1;31mcd\tef\x1b[10;79Hgh\x1bxij\fkl\x1b[s" + long_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Console runs, bytes, written, writtenBytes;
    for (Console* console : {&runs, &bytes, &written, &writtenBytes})
      console->SetWindow(c.windowTop, c.windowBottom);
    LocalAnsiEmulator a(runs), b(bytes);
    a.Emulate(c.setup);
    b.Emulate(c.setup);
    a.Emulate(c.input);
    for (char ch : c.input) b.Emulate(static_cast<std::uint8_t>(ch));
    written.Write(c.input);
    for (char ch : c.input) writtenBytes.WriteChar(static_cast<std::uint8_t>(ch));
    for (const auto& [one, other, what] :
         {std::tuple{&runs, &bytes, "emulator"}, {&written, &writtenBytes, "console"}}) {
      SCOPED_TRACE(what);
      for (int row = 1; row <= Console::kRows; ++row)
        for (int column = 1; column <= Console::kColumns; ++column)
          ASSERT_EQ(one->At(column, row), other->At(column, row)) << "column " << column << ", row " << row;
      EXPECT_EQ(one->WhereX(), other->WhereX());
      EXPECT_EQ(one->WhereY(), other->WhereY());
      EXPECT_EQ(one->Attr(), other->Attr());
      EXPECT_EQ(one->BeepCount(), other->BeepCount());
      EXPECT_GT(one->Generation(), 0u);
    }
  }
}

TEST(LocalAnsiEmulator, ResetKeepsColourIndexAndSavedPosition) {
  Console console;
  LocalAnsiEmulator e(console);
  e.Emulate("\x1b[2;3H\x1b[s\x1b[1;36m\x1b[1;2");  // in the middle of a sequence
  e.Reset();
  EXPECT_FALSE(e.InEscape());
  e.Emulate("x\x1b[m");  // "x" shows as text: the sequence was dropped; bold is off
  EXPECT_EQ(console.RowText(2).substr(2, 1), "x");
  EXPECT_EQ(console.Attr() & 0x0F, 11);  // index 6 (cyan) kept: ESC[m makes it light cyan
  e.Emulate("\x1b[u");
  EXPECT_EQ(console.WhereX(), 3);
  EXPECT_EQ(console.WhereY(), 2);
}

TEST(LocalAnsiEmulator, OverlongSequenceStillEndsOnItsFinal) {
  Console console;
  LocalAnsiEmulator e(console);
  e.Emulate("\x1b[" + std::string(400, ';') + "5;5H");
  EXPECT_FALSE(e.InEscape());
  e.Emulate("ok");
  EXPECT_NE(console.RowText(console.WhereY()).find("ok"), std::string::npos);

  // What comes past the collected text's room is dropped, parameters too: the
  // 1;31;44 after 300 semicolons never counts (an empty list: green brightened),
  // fed whole or a byte at a time.
  for (bool whole : {true, false}) {
    Console c;
    LocalAnsiEmulator l(c);
    l.Emulate("\x1b[32m");
    const std::string overlong = "\x1b[" + std::string(300, ';') + "1;31;44m";
    if (whole) {
      l.Emulate(overlong);
    } else {
      for (char ch : overlong) l.Emulate(static_cast<std::uint8_t>(ch));
    }
    EXPECT_EQ(c.Attr(), 0x0A) << (whole ? "whole" : "byte by byte");
  }
}

}  // namespace
}  // namespace varn
