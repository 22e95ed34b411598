#include "setup/console_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.h"

namespace varn {
namespace {

using test::TestMachine;

TEST(SetupConsole, PipeCodesSetTheAttributeByte) {
  struct Case {
    const char* text;
    std::uint8_t attr;  // of the character after the codes
  } cases[] = {
      {"|0Ax", 0x0A},                            // light green on black
      {"|78x", 0x78},                            // dark grey on light grey
      {"|8Fx", 0x8F},                            // blinking white: blink bit straight into the attribute
      {"|4Ex", 0x4E},           {"|0ax", 0x00},  // lower case decodes as 0
      {"|1C|00|0Ax|FFx", 0x1C},                  // 00 remembers 1C, FF brings it back
      {"|FFx", 0x00},                            // FF before any 00: black on black
      {"|F9x", 0xF9},                            // background F: blink and white background
  };
  for (const Case& c : cases) {
    TestMachine tm;
    SetupConsole console(*tm);
    console.ConsoleWritePipeText(c.text);
    const Console& screen = tm->console();
    const int last = screen.WhereX() - 1;
    EXPECT_EQ(screen.At(last, 1).ch, 'x') << c.text;
    EXPECT_EQ(screen.At(last, 1).attr, c.attr) << c.text;
    EXPECT_EQ(screen.Attr(), c.attr) << c.text;
  }
}

TEST(SetupConsole, LabelColoursAndValue) {
  TestMachine tm;
  SetupConsole console(*tm);
  console.ConsoleWritePipeText("  |02[|05A|02] BBS Name            :|0A The Pit");
  const Console& screen = tm->console();
  EXPECT_EQ(screen.RowText(1).substr(0, 36), "  [A] BBS Name            : The Pit ");
  EXPECT_EQ(screen.At(3, 1).attr, 0x02);   // [
  EXPECT_EQ(screen.At(4, 1).attr, 0x05);   // A
  EXPECT_EQ(screen.At(5, 1).attr, 0x02);   // ]
  EXPECT_EQ(screen.At(26, 1).attr, 0x02);  // :
  EXPECT_EQ(screen.At(28, 1).attr, 0x0A);  // T
}

TEST(SetupConsole, StartsInTheAttributeUnderTheCursorWithoutBlink) {
  TestMachine tm;
  Console& screen = tm->console();
  screen.SetAttr(0x9E);
  screen.GotoXY(5, 3);
  screen.WriteChar('#');  // leaves a blinking yellow-on-blue cell at 5,3
  screen.GotoXY(5, 3);
  screen.SetAttr(0x07);
  SetupConsole console(*tm);
  EXPECT_EQ(screen.Attr(), 0x1E);
  console.ConsoleWritePipeText("a");
  EXPECT_EQ(screen.At(5, 3).attr, 0x1E);
}

TEST(SetupConsole, GraphicsModeIsSwitchedToColourText) {
  struct Case {
    int mode;
    int expected;
  } cases[] = {{0x13, 3}, {0x12, 3}, {4, 3}, {3, 3}, {7, 7}, {1, 1}};
  for (const Case& c : cases) {
    MachineSettings settings;
    TestMachine tm(settings);
    tm->console().SetVideoMode(c.mode);
    SetupConsole console(*tm);
    EXPECT_EQ(tm->console().VideoMode(), c.expected) << "mode " << c.mode;
  }
}

TEST(SetupConsole, PipeLineEndsInLfCrAndIsCutTo255) {
  struct Case {
    std::size_t length;
    int row;  // where the cursor ends
    int column;
  } cases[] = {
      {0, 2, 1},  // LF then CR: next row, first column
      {10, 2, 1},
      {254, 5, 1 + 254 - 240},  // keeps its LF, loses its CR: column stays put
      {255, 4, 1 + 255 - 240},  // loses both
  };
  for (const Case& c : cases) {
    TestMachine tm;
    SetupConsole console(*tm);
    console.ConsoleWritePipeLine(std::string(c.length, 'x'));
    EXPECT_EQ(tm->console().WhereY(), c.row) << c.length;
    EXPECT_EQ(tm->console().WhereX(), c.column) << c.length;
  }
  // LF before CR: the order shows when the cursor is mid-row.
  TestMachine tm;
  SetupConsole console(*tm);
  console.ConsoleWritePipeText("abc");
  console.ConsoleWritePipeLine("");
  EXPECT_EQ(tm->console().WhereY(), 2);
  EXPECT_EQ(tm->console().WhereX(), 1);
}

TEST(SetupConsole, PipeCodesCountTowardTheCut) {
  TestMachine tm;
  SetupConsole console(*tm);
  // 252 characters then "|0A": the LF CR fall beyond 255 and are lost.
  console.ConsoleWritePipeLine(std::string(252, 'x') + "|0A");
  EXPECT_EQ(tm->console().WhereY(), 4);
  EXPECT_EQ(tm->console().Attr(), 0x0A);
}

TEST(SetupConsole, PipeAmongTheLastTwoCharactersIsShownAndNothingBeyondIsRead) {
  TestMachine tm;
  SetupConsole console(*tm);
  const std::string text = "ab|0";
  console.ConsoleWritePipeText(std::string_view(text).substr(0, 3));
  console.ConsoleWritePipeText("x|");
  EXPECT_EQ(tm->console().RowText(1).substr(0, 6), "ab|x| ");
}

// A label and a value as pieces of one line: a code cut off by the value's end
// is shown as text, and the line still ends where it should.
TEST(SetupConsole, CodeCutOffByTheEndOfAPieceIsText) {
  struct Case {
    const char* name;
    std::vector<std::string_view> pieces;
    const char* row1;      // the first row, up to the cursor's row end
    std::uint8_t lastAttr;  // of the last character shown
    std::uint8_t inForce;   // afterwards
  };
  const Case cases[] = {
      {"value ends in |", {"|0AName: ", "The Pit|"}, "Name: The Pit|", 0x0A, 0x0A},
      {"value ends in |0", {"|0AName: ", "Joe|0"}, "Name: Joe|0", 0x0A, 0x0A},
      {"value is |", {"|0AName: ", "|"}, "Name: |", 0x0A, 0x0A},
      {"a whole code at the value's end still counts", {"|0AName: ", "Joe|0C"}, "Name: Joe", 0x0A, 0x0C},
      {"the code is not finished by the next piece", {"|0A", "C:\\LORD|", "3RDPARTY.DAT not found"},
       "C:\\LORD|3RDPARTY.DAT not found", 0x0A, 0x0A},
      {"a label's cut code takes nothing of the value", {"|0AName: |", "0Cx"}, "Name: |0Cx", 0x0A, 0x0A},
      {"a value's code works inside it", {"|0AName: ", "a|0Cb"}, "Name: ab", 0x0C, 0x0C},
  };
  for (const Case& c : cases) {
    TestMachine tm;
    SetupConsole console(*tm);
    if (c.pieces.size() == 2) {
      console.ConsoleWritePipeLineOf({c.pieces[0], c.pieces[1]});
    } else {
      console.ConsoleWritePipeLineOf({c.pieces[0], c.pieces[1], c.pieces[2]});
    }
    const Console& screen = tm->console();
    const std::string row = screen.RowText(1);
    const std::size_t shown = std::string_view(c.row1).size();
    EXPECT_EQ(row.substr(0, shown + 1), std::string(c.row1) + " ") << c.name;
    EXPECT_EQ(screen.At(static_cast<int>(shown), 1).attr, c.lastAttr) << c.name;
    EXPECT_EQ(screen.Attr(), c.inForce) << c.name;
    EXPECT_EQ(screen.WhereY(), 2) << c.name << ": the line end is written";
    EXPECT_EQ(screen.WhereX(), 1) << c.name;
  }
  // The pieces share the 255-character cut with the line end.
  TestMachine tm;
  SetupConsole console(*tm);
  console.ConsoleWritePipeLineOf({std::string(200, 'a'), std::string(54, 'b')});
  EXPECT_EQ(tm->console().WhereY(), 5) << "the LF fits, the CR does not";
  EXPECT_EQ(tm->console().WhereX(), 1 + 254 - 240);
}

TEST(SetupConsole, PlainLineObeysNoCodesAndEndsInCrLf) {
  TestMachine tm;
  SetupConsole console(*tm);
  console.ConsoleWritePipeText("|0Cabc");
  console.WritePlainLine("|0AVARN.CFG not found");
  EXPECT_EQ(tm->console().RowText(1).substr(0, 25), "abc|0AVARN.CFG not found ");
  EXPECT_EQ(tm->console().At(4, 1).attr, 0x0C);  // in the colour in force
  EXPECT_EQ(tm->console().WhereY(), 2);
  EXPECT_EQ(tm->console().WhereX(), 1);
}

TEST(SetupConsole, ClearScreenFillsWithTheAttributeInForce) {
  TestMachine tm;
  SetupConsole console(*tm);
  console.ConsoleWritePipeText("hello|1E");
  console.ClearScreen();
  EXPECT_EQ(tm->console().At(1, 1), (Cell{' ', 0x1E}));
  EXPECT_EQ(tm->console().At(80, 25), (Cell{' ', 0x1E}));
  EXPECT_EQ(tm->console().WhereX(), 1);
  EXPECT_EQ(tm->console().WhereY(), 1);
}

TEST(SetupConsole, ReadKeyTakesAnExtendedKeyWhole) {
  TestMachine tm;
  SetupConsole console(*tm);
  tm->keyboard().Push("a");
  tm->keyboard().PushExtended(scan::kPgUp);  // 0 then 73, which is "I"
  tm->keyboard().Push("b");
  EXPECT_EQ(console.ConsoleReadKey(), 'a');
  EXPECT_EQ(console.ConsoleReadKey(), 0);
  EXPECT_EQ(console.ConsoleReadKey(), 'b');
  EXPECT_FALSE(tm->keyboard().KeyWaiting());
  EXPECT_EQ(tm->console().RowText(1).substr(0, 3), "   ");  // no echo
}

TEST(SetupConsole, MorePromptWaitsForOneKeyAndStays) {
  TestMachine tm;
  SetupConsole console(*tm);
  tm->keyboard().PushExtended(scan::kDel);  // 0 then 83, which is "S"
  tm->keyboard().Push("z");
  console.ConsoleMorePrompt();
  EXPECT_EQ(tm->console().RowText(1).substr(0, 7), "<MORE> ");
  EXPECT_EQ(tm->console().At(1, 1).attr, 0x02);
  EXPECT_EQ(tm->console().WhereY(), 2);
  EXPECT_EQ(console.ConsoleReadKey(), 'z');
}

TEST(SetupConsole, ReadLineKeys) {
  struct Case {
    const char* name;
    std::string first;  // a line typed before, for the recall keys
    std::string keys;
    std::string expected;
  } cases[] = {
      {"plain", "", "C:\\LORD\r", "C:\\LORD"},
      {"empty", "", "\r", ""},
      {"backspace", "", "abc\bd\r", "abd"},
      {"ctrl-s", "", "abc\x13\x13x\r", "ax"},
      {"esc", "",
       "abc\x1b"
       "de\r",
       "de"},
      {"ctrl-a", "", "abc\x01z\r", "z"},
      {"ctrl-d", "hello", "\x04\x04\r", "he"},
      {"ctrl-f", "hello", "\x06\r", "hello"},
      {"ctrl-d then ctrl-f", "hello", "\x04X\x06\r", "hXllo"},
      {"other control keys", "", "a\x02\x07\tb\r", "ab"},
  };
  for (const Case& c : cases) {
    TestMachine tm;
    SetupConsole console(*tm);
    if (!c.first.empty()) {
      tm->keyboard().Push(c.first + "\r");
      console.ConsoleReadLine();
    }
    tm->keyboard().Push(c.keys);
    EXPECT_EQ(console.ConsoleReadLine(), c.expected) << c.name;
  }
}

TEST(SetupConsole, ReadLineKeeps126CharactersAndEchoesInTheAttributeInForce) {
  TestMachine tm;
  SetupConsole console(*tm);
  console.ConsoleWritePipeText("|0A");
  tm->keyboard().Push(std::string(126, 'a') + "bc\r");
  EXPECT_EQ(console.ConsoleReadLine(), std::string(126, 'a'));
  EXPECT_EQ(tm->console().At(46, 2), (Cell{'a', 0x0A}));  // the 126th
  EXPECT_EQ(tm->console().At(47, 2).ch, ' ');             // the 127th not echoed
  EXPECT_EQ(tm->console().WhereY(), 3);
  EXPECT_EQ(tm->console().WhereX(), 1);
}

}  // namespace
}  // namespace varn
