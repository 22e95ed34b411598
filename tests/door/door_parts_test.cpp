// The door's output parts on their own: the SGR choice, the caller's output
// with its carrier look and hold, the local screen's hidden cursor and
// colours, and the tee that feeds both sides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/com_port.h"
#include "door/door_fixture.h"
#include "door/io/caller_output.h"
#include "door/io/door_output.h"
#include "door/io/door_tee.h"
#include "door/io/local_screen.h"
#include "door/startup/caller_info.h"
#include "door/startup/door_config.h"
#include "platform/devices/console.h"

namespace varn::test {
namespace {

// ForegroundSgr takes the new foreground, then the foreground and background now in force;
// BackgroundSgr and ColourSgr take the current foreground last. FullColourSgr is given no current
// colours, so its bodies begin with 0 and rely on nothing sent before.
TEST(Sgr, BodiesOfEachColourCall) {
  // Expected bodies written out; the current colours are the caller's as last sent.
  struct Case {
    const char* call;
    std::string got;
    std::string want;
  };
  // SGR 0 is the way out of bright or blink here, and it also clears the background.
  // ForegroundSgr(2, 14, 4) leaves bright, so it needs the 0 and must then send red again:
  // "0;32;41". From 12 to 28 bright stays on, so 5 for blink and 31 for red are enough. Colour
  // numbers are in PC order and SGR digits in ANSI order, which is why 4 becomes 31 and 1 becomes
  // 34.
  const Case cases[] = {
      {"fg 7 on black is a reset", ForegroundSgr(7, 14, 0), "0"},
      {"fg 7 on blue keeps the background", ForegroundSgr(7, 14, 1), "0;37;44"},
      {"normal to bright", ForegroundSgr(14, 7, 0), "1;33"},
      {"bright to normal resets", ForegroundSgr(2, 14, 0), "0;32"},
      {"bright to normal on red", ForegroundSgr(2, 14, 4), "0;32;41"},
      {"bright to bright blink", ForegroundSgr(28, 12, 0), "5;31"},
      {"blink to bright", ForegroundSgr(9, 17, 0), "0;1;34"},
      {"same class", ForegroundSgr(12, 9, 3), "31"},
      {"bg black under 7 is a reset", BackgroundSgr(0, 7), "0"},
      {"bg black under yellow", BackgroundSgr(0, 14), "40"},
      {"bg cyan", BackgroundSgr(3, 7), "46"},
      {"both: 7 on black", ColourSgr(7, 0, 12), "0"},
      {"both: bright on blue from normal", ColourSgr(11, 1, 7), "1;36;44"},
      {"both: normal on black from bright", ColourSgr(2, 0, 14), "0;32"},
      {"both: normal on brown from bright", ColourSgr(2, 6, 14), "0;32;43"},
      {"whole: 7 on black", FullColourSgr(7, 0), "0"},
      {"whole: bright blink on magenta", FullColourSgr(31, 5), "0;1;5;37;45"},
      {"whole: blink", FullColourSgr(20, 0), "0;5;31"},
      {"whole: normal on blue", FullColourSgr(7, 1), "0;37;44"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.call;
}

// The caller's output on a port of its own, its ending a count rather than
// the program's end.
struct OutputRig {
  // Members are built in this order and destroyed in reverse, so the line outlives the machine
  // that is handed its address, and the port outlives the output built on it.
  CallerLine line;
  TestMachine tm;
  ComPort port{*tm};
  int endings = 0;
  CallerOutput output{port, [this] { ++endings; }};
  OutputRig() {
    tm->AttachCallerLine(&line);
    port.SelectDriver(DriverKind::kFossil);
    port.OpenPort(1);
  }
};

TEST(CallerOutput, ALostCarrierRunsTheEndingAndSendsNothing) {
  OutputRig r;
  r.output.Send("one");
  r.output.SendSgr("1;33");
  EXPECT_EQ(r.line.TakeOutput(), "one\x1b[1;33m");
  // The ending in this rig only counts and returns, so the code after a lost carrier keeps running
  // and further endings can be counted.
  r.line.signals().dcd = false;
  r.output.Send("two");
  r.output.WithHeld([&] {
    r.output.Send("three");
    r.output.Send("four");
  });
  // One for "two" and one each for "three" and "four": a held text that finds no carrier does not
  // spare the next one its own look.
  EXPECT_EQ(r.endings, 3) << "each text whose look finds no carrier";
  EXPECT_EQ(r.line.TakeOutput(), "");
  // Picture bytes go straight to the port: the next key wait looks.
  r.output.SendNow("pic");
  r.output.SendByte('!');
  EXPECT_EQ(r.line.TakeOutput(), "pic!");
  EXPECT_EQ(r.endings, 3);
}

TEST(CallerOutput, AHoldLooksAtTheCarrierOnceAndSendsAtItsEnd) {
  OutputRig r;
  std::string within;
  int readsWithin = 0;
  r.output.WithHeld([&] {
    const long before = r.line.signalReads();
    for (int i = 0; i < 5; ++i) r.output.Send("ab");
    // Both results are taken before the lambda returns, so nothing that the end of the hold reads
    // or sends is counted in them.
    readsWithin = static_cast<int>(r.line.signalReads() - before);
    within = r.line.TakeOutput();
  });
  EXPECT_EQ(within, "");
  EXPECT_EQ(readsWithin, 1) << "the first held text looks, the rest join it";
  EXPECT_EQ(r.line.TakeOutput(), "ababababab");
}

TEST(CallerOutput, AHoldGoesOnOnceItReachesEightKiBWithEveryByteInOrder) {
  struct Case {
    const char* name;
    std::vector<std::size_t> pieces;
    std::size_t sentWithin;  // how much of it reached the port before the hold's end
  };
  // The mark is 8192 bytes, tested when a piece joins others already held; a first piece waits
  // whatever its size. With 5000, 5000 and 6000 the second piece brings the hold to 10000, which
  // goes out whole, and the 6000 begins a new hold that waits for the end.
  const Case cases[] = {
      {"short pieces wait for the end", {100, 200, 300}, 0},
      {"one byte short of the mark waits", {8191}, 0},
      {"filled to the mark exactly", {4096, 4096}, 8192},
      {"the last byte reaches the mark", {8191, 1}, 8192},
      {"a piece past the room left", {4000, 5000}, 9000},
      {"a piece longer than a hold", {100, 9000}, 9100},
      {"a first piece longer than a hold waits for the next", {9000}, 0},
      {"which goes on with it", {9000, 10}, 9010},
      {"the hold starts afresh after it went on", {5000, 5000, 6000}, 10000},
  };
  for (const Case& c : cases) {
    OutputRig r;
    std::string all;
    std::string within;
    r.output.WithHeld([&] {
      char fill = 'a';
      for (std::size_t size : c.pieces) {
        // Each piece has a letter of its own, so pieces swapped or sent twice show up in the
        // comparison even where the sizes agree.
        const std::string piece(size, fill++);
        all += piece;
        r.output.Send(piece);
      }
      within = r.line.TakeOutput();
    });
    const std::string after = r.line.TakeOutput();
    EXPECT_EQ(within.size(), c.sentWithin) << c.name;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings, which run to
    // thousands of bytes.
    EXPECT_TRUE(within + after == all) << c.name << ": every byte once, in order";
  }
  // The memory kept from a long hold serves a short one after it.
  OutputRig r;
  r.output.WithHeld([&] { r.output.Send(std::string(20000, 'x')); });
  r.output.WithHeld([&] {
    r.output.Send("ab");
    r.output.Send("cd");
  });
  EXPECT_TRUE(r.line.TakeOutput() == std::string(20000, 'x') + "abcd");
}

TEST(LocalScreen, TheHiddenCursorMovesAsTheTextWould) {
  struct Case {
    const char* text;
    int fromColumn, fromRow;
    int column, row;
  };
  // A line feed alone keeps the column: "ab\ncd" from column 3 reaches 5, drops a row and ends at
  // 7. A backspace stops at column 1, and a bell moves nothing.
  const Case cases[] = {
      {"hello", 1, 1, 6, 1},        {"ab\r\n", 10, 3, 1, 4},   {"x\b\b", 5, 2, 4, 2},
      {"\b", 1, 2, 1, 2},           {"\a", 7, 7, 7, 7},        {"ab\ncd", 3, 1, 7, 2},
  };
  for (const Case& c : cases) {
    Console console;
    DoorConfig config;
    config.LocalDisplayOff = true;
    LocalScreen screen(console, config);
    console.GotoXY(c.fromColumn, c.fromRow);
    screen.Show(c.text);
    EXPECT_EQ(console.WhereX(), c.column) << c.text;
    EXPECT_EQ(console.WhereY(), c.row) << c.text;
    EXPECT_EQ(console.RowText(c.fromRow).find_first_not_of(' '), std::string::npos) << c.text << ": nothing drawn";
  }
}

TEST(LocalScreen, APlainTextPastTheRowIsRefusedButAPicturesBytesMoveOneByOne) {
  Console console;
  DoorConfig config;
  config.LocalDisplayOff = true;
  LocalScreen screen(console, config);
  const std::string wide(81, 'x');
  console.GotoXY(1, 1);
  // The row has 80 columns, so 81 characters are refused as a whole and the cursor does not move
  // even part of the way.
  screen.Show(wide);
  EXPECT_EQ(console.WhereX(), 1);
  screen.ShowBlock(wide);
  EXPECT_EQ(console.WhereX(), 80) << "each byte moved it until the row's end";
  // The row tells whether the 81st byte wrapped: the cursor stayed on row 1, so the line feed
  // reaches row 2, where a wrap would have made it 3.
  screen.ShowBlock("\r\n");
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 2);
}

TEST(LocalScreen, ColoursAreRecordedAndMonoLeavesTheConsole) {
  for (const bool colour : {true, false}) {
    Console console;
    DoorConfig config;
    config.LocalColor = colour;
    LocalScreen screen(console, config);
    const std::uint8_t before = console.Attr();
    screen.SetForeground(14);
    screen.SetBackground(1);
    EXPECT_EQ(screen.Foreground(), 14) << colour;
    EXPECT_EQ(screen.Background(), 1) << colour;
    // The attribute holds the background in the high four bits and the foreground in the low ones,
    // so 1 and 14 give 0x1E. In mono the two getters still report what was set, though the
    // console's attribute is untouched.
    EXPECT_EQ(console.Attr(), colour ? 0x1E : before) << colour;
  }
}

TEST(LocalScreen, EmulationCarriesOutTheSequencesElseTheyAreDrawn) {
  for (const bool emulate : {true, false}) {
    Console console;
    DoorConfig config;
    LocalScreen screen(console, config);
    screen.SetEmulation(emulate);
    console.GotoXY(1, 1);
    screen.Show("\x1b[31mR");
    const std::string row = console.RowText(1);
    if (emulate) {
      EXPECT_EQ(row.substr(0, 2), "R ");
      EXPECT_EQ(console.Attr() & 0x0F, 4) << "red";
    } else {
      // Undone by no emulator, the ESC takes the first cell itself, so the readable rest of the
      // sequence starts at index 1.
      EXPECT_EQ(row.substr(1, 5), "[31mR");
    }
  }
}

TEST(DoorTee, BothSidesOrTheLocalOneAlone) {
  for (const bool local : {false, true}) {
    for (const bool displayOff : {false, true}) {
      OutputRig r;
      Console console;
      DoorConfig config;
      config.LocalDisplayOff = displayOff;
      CallerInfo caller;
      caller.LocalMode = local;
      LocalScreen screen(console, config);
      DoorTee tee(caller, r.output, screen);
      console.GotoXY(1, 1);
      tee.Write("ab");
      tee.WriteLn("cd");
      tee.WriteByte('e');
      tee.WriteBlock("fg");
      // Caller and CallerSgr reach the caller alone: the console row still reads "efg" and the
      // cursor stays at column 4.
      tee.Caller("\x1b[K");
      tee.CallerSgr("0");
      const std::string what = std::string(local ? "local" : "remote") + (displayOff ? ", display off" : "");
      EXPECT_EQ(r.line.TakeOutput(), local ? "" : "abcd\r\nefg\x1b[K\x1b[0m") << what;
      EXPECT_EQ(console.RowText(1).substr(0, 5), displayOff ? "     " : "abcd ") << what;
      EXPECT_EQ(console.RowText(2).substr(0, 4), displayOff ? "    " : "efg ") << what;
      // The position is the same in all four runs, since a local display that is off still moves
      // its hidden cursor past "efg" from column 1 to 4.
      EXPECT_EQ(console.WhereX(), 4) << what;
      EXPECT_EQ(console.WhereY(), 2) << what;
    }
  }
}

TEST(DoorRecords, TheWritesAfterStartUp) {
  // The program's name is cut wherever it comes from; the records given whole
  // replace every field; the status colours change only those two.
  DoorFixture f;
  Door& d = f.door();
  d.SetProgramName(std::string(70, 'N'));
  EXPECT_EQ(d.ProgramName(), std::string(60, 'N'));
  DoorRecords given;
  // One character over the limit of 60, so the cut has to happen on this path as well as in
  // SetProgramName.
  given.programName = std::string(61, 'P');
  given.config.Node = 7;
  given.caller.FirstName = "ANN";
  given.textAttr.foreground = 12;
  d.UseRecords(given);
  EXPECT_EQ(d.ProgramName(), std::string(60, 'P'));
  EXPECT_EQ(d.config().Node, 7);
  EXPECT_EQ(d.caller().FirstName, "ANN");
  // TimeLeft was never set in the given records, so the 0 is their default and shows that unset
  // fields overwrite too.
  EXPECT_EQ(d.caller().TimeLeft, 0) << "the fixture's 60 minutes replaced";
  EXPECT_EQ(d.records().textAttr.foreground, 12);
  d.SetStatusColours(15, 2);
  EXPECT_EQ(d.config().StatusForeground, 15);
  EXPECT_EQ(d.config().StatusBackground, 2);
  EXPECT_EQ(d.config().Node, 7);
}

}  // namespace
}  // namespace varn::test
