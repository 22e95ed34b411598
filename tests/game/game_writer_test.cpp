// The colour-coded writer on the real door: the bytes each pipe and backtick
// code sends to the caller, the line ends, and the decimal text of numbers.
#include "game/game_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "game/game_harness.h"
#include "support/door_records_edit.h"

namespace varn::game_test {
namespace {

// One call on the writer and the exact bytes it must send. The bytes are compared whole, so a
// needless colour sequence fails as surely as a missing one.
struct Case {
  const char* name;
  std::function<void(GameWriter&)> write;
  std::string sent;  // from colours 7 on 0 and a writer that has seen no code
};

TEST(GameWriter, BytesSentForEachCode) {
  // The first hex digit of a pipe code is the background, plus 8 for blinking; the second is the
  // foreground. C9 splits into 8 + 4 and 9: blinking, background 4 (red, sent as 41) and light
  // blue (1 with 34). The PC palette has blue 1 and red 4 where ANSI has them the other way round,
  // hence the changed digits. Going from 0A to 02 sends a 0 first, since the bold has to be reset.
  const Case cases[] = {
      {"menu entry", [](GameWriter& w) { w.WritePipeLine("  |02(|05D|02)eath Knight Arena"); },
       "  \x1b[32m(\x1b[35mD\x1b[32m)eath Knight Arena\n\r"},
      {"00 alone changes nothing", [](GameWriter& w) { w.WritePipeText("|00"); }, ""},
      {"FF recalls the code before 00", [](GameWriter& w) { w.WritePipeText("|0Ax|00|02y|FFz"); },
       "\x1b[1;32mx\x1b[0;32my\x1b[1;32mz"},
      {"FF never saved is black on black", [](GameWriter& w) { w.WritePipeText("|FFk"); }, "\x1b[30mk"},
      {"lower-case a is 0", [](GameWriter& w) { w.WritePipeText("|0ak"); }, "\x1b[30mk"},
      {"8F blinks white", [](GameWriter& w) { w.WritePipeText("|8F*"); }, "\x1b[1;5;37m*"},
      {"78 dark grey on light grey", [](GameWriter& w) { w.WritePipeText("|78-"); }, "\x1b[47m\x1b[1;30m-"},
      {"C9 blinks light blue on red", [](GameWriter& w) { w.WritePipeText("|C9-"); },
       "\x1b[41m\x1b[1;5;34m-"},
      {"a pipe among the last two is text", [](GameWriter& w) { w.WritePipeText("ab|0"); }, "ab|0"},
      {"a pipe last is text", [](GameWriter& w) { w.WritePipeText("|"); }, "|"},
      {"empty line is LF CR", [](GameWriter& w) { w.WritePipeLine(""); }, "\n\r"},
      {"blank line is CR LF", [](GameWriter& w) { w.BlankLine(); }, "\r\n"},
      {"no backtick, with line end", [](GameWriter& w) { w.WriteBacktickText("5 plain", true); },
       "5 plain\r\n"},
      {"backtick codes", [](GameWriter& w) { w.WriteBacktickText("`!a`@b`#c`$d`%e`9f", false); },
       "\x1b[1;36ma\x1b[31mb\x1b[35mc\x1b[33md\x1b[37me\x1b[34mf"},
      {"code last, line end", [](GameWriter& w) { w.WriteBacktickText("x`5", true); }, "x\x1b[35m\r\n"},
      {"backtick before a non-code", [](GameWriter& w) { w.WriteBacktickText("a`zb", false); }, "a`zb"},
      {"backtick last", [](GameWriter& w) { w.WriteBacktickText("ab`", false); }, "ab`"},
      {"backtick before a code", [](GameWriter& w) { w.WriteBacktickText("a``1x", false); }, "a`\x1b[34mx"},
      {"codes side by side", [](GameWriter& w) { w.WriteBacktickText("`2`5x", true); }, "\x1b[32m\x1b[35mx\r\n"},
  };
  RunOptions options;
  options.players = {FixturePlayer{1, 5}};
  GameRun run(options);
  bool done = false;
  run.onWait = [&](GameRun& r) {
    // The hook runs at every key wait, and more can follow once the keys are used up; the flag
    // lets the table run once.
    if (done) return;
    done = true;
    for (const Case& c : cases) {
      // Colour and remembered codes are put back before the output is measured, so no case depends
      // on the one before it and the bytes of this reset are not counted.
      r.door().DoorSetColour(7, 0);
      r.game().writer().codes() = PipeCodes{};
      const std::size_t before = r.CallerBytesSoFar().size();
      c.write(r.game().writer());
      EXPECT_EQ(r.CallerBytesSoFar().substr(before), c.sent) << c.name;
    }
  };
  run.Play("");
  // Without this, a run that never reached a key wait would pass with no case checked.
  EXPECT_TRUE(done);
}

TEST(GameWriter, MorePromptWaitsForAnyKeyAndKeepsItsLineUnlessAnsi) {
  for (int graphics : {3, 1}) {
    RunOptions options;
    options.players = {FixturePlayer{1, 5}};
    options.graphics = graphics;
    GameRun run(options);
    int waits = 0;
    std::string sent;
    run.onWait = [&](GameRun& r) {
      // Counting before the test keeps a wait inside MorePrompt, or any later one, from running
      // the body again.
      if (++waits != 1) return;
      r.door().DoorClearScreen();
      r.door().DoorGotoXY(1, 5);
      r.door().DoorSetColour(7, 0);
      const std::size_t before = r.CallerBytesSoFar().size();
      // The script is empty, so the key has to be there before the prompt asks; otherwise AtWait
      // would drop the carrier instead of supplying one.
      r.machine().keyboard().Push('x');  // the sysop's key serves as well as the caller's
      r.game().writer().MorePrompt();
      sent = r.CallerBytesSoFar().substr(before);
      EXPECT_FALSE(r.machine().keyboard().KeyWaiting()) << "the key was not taken";
    };
    run.Play("");
    // With graphics 3 the cursor goes back to row 5, column 1, and six spaces cover the six
    // characters of <MORE>. With graphics 1 the prompt stays and only its line end follows.
    EXPECT_EQ(sent, graphics == 3 ? "\x1b[32m<MORE>\n\r\x1b[5;1f      \r\n" : "\x1b[32m<MORE>\n\r")
        << graphics;
  }
}

// The text between codes goes to the door in one piece; where the cursor ends
// must not depend on that. A text that runs past column 80 from column 75:
// shown, it wraps; with the local screen off, the hidden cursor stops at
// column 80 as it does for a character at a time.
TEST(GameWriter, CursorAfterATextPastTheLastColumn) {
  struct CursorCase {
    bool screenOff;
    int x, y;
  };
  // Ten letters from column 75: a to f fill columns 75 to 80 and g to j take columns 1 to 4 of row
  // 6, leaving the cursor at 5, 6. With the screen off it stays at 80, 5.
  for (const CursorCase c : {CursorCase{false, 5, 6}, CursorCase{true, 80, 5}}) {
    RunOptions options;
    options.players = {FixturePlayer{1, 5}};
    GameRun run(options);
    bool done = false;
    run.onWait = [&](GameRun& r) {
      if (done) return;
      done = true;
      r.door().DoorClearScreen();
      r.door().DoorGotoXY(75, 5);
      // Switched off only after the cursor is placed, and switched on again below so that the rest
      // of the run goes on with a visible screen. The caller must get the same bytes in both
      // cases.
      test::EditDoorRecords(r.door(), [&](DoorRecords& records) { records.config.LocalDisplayOff = c.screenOff; });
      const std::size_t before = r.CallerBytesSoFar().size();
      r.game().writer().WritePipeText("|0Aabcdefghij");
      EXPECT_EQ(r.CallerBytesSoFar().substr(before), "\x1b[1;32mabcdefghij") << c.screenOff;
      EXPECT_EQ(r.door().WhereX(), c.x) << "screen off: " << c.screenOff;
      EXPECT_EQ(r.door().WhereY(), c.y) << "screen off: " << c.screenOff;
      test::EditDoorRecords(r.door(), [](DoorRecords& records) { records.config.LocalDisplayOff = false; });
    };
    run.Play("");
    EXPECT_TRUE(done);
  }
}

TEST(GameWriter, NumberTextIsTheShortestDecimal) {
  struct NumberCase {
    std::int32_t n;
    const char* text;
  };
  // The smallest value has no positive counterpart in 32 bits, so a conversion that simply negates
  // would break on it; zero must still give one digit.
  const NumberCase cases[] = {{600, "600"},
                              {-5, "-5"},
                              {0, "0"},
                              {std::numeric_limits<std::int32_t>::max(), "2147483647"},
                              {std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
  for (const NumberCase& c : cases) EXPECT_EQ(NumberText(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace varn::game_test
