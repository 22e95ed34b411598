// The caller's byte stream and the local console for the door's output and
// colour operations, in remote mode, local mode and with the local screen off.
#include "door/io/door_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "door/door_fixture.h"

namespace varn {
namespace {

using test::DoorFixture;
using test::EditDoorRecords;

struct ColourCase {
  const char* name;
  int startFg, startBg;
  std::function<void(Door&)> action;
  const char* sent;  // after ESC shown as \x1b
  int fg, bg;        // TextAttr afterwards
  int attr;          // the local console's attribute byte afterwards
};

const ColourCase kColourCases[] = {
    {"fg 7 on bg 0 resets", 12, 0, [](Door& d) { d.DoorSetForeground(7); }, "\x1b[0m", 7, 0, 0x07},
    {"fg 14 from 7", 7, 0, [](Door& d) { d.DoorSetForeground(14); }, "\x1b[1;33m", 14, 0, 0x0E},
    {"fg 12 from 14", 14, 0, [](Door& d) { d.DoorSetForeground(12); }, "\x1b[31m", 12, 0, 0x0C},
    {"bg 1 on 12", 12, 0, [](Door& d) { d.DoorSetBackground(1); }, "\x1b[44m", 12, 1, 0x1C},
    {"fg 2 from 12 on 1 sends the background again", 12, 1, [](Door& d) { d.DoorSetForeground(2); },
     "\x1b[0;32;44m", 2, 1, 0x12},
    {"colour 7 on 0", 2, 1, [](Door& d) { d.DoorSetColour(7, 0); }, "\x1b[0m", 7, 0, 0x07},
    {"fg 2 after 15 on 0", 15, 0, [](Door& d) { d.DoorSetForeground(2); }, "\x1b[0;32m", 2, 0, 0x02},
    {"fg 2 after 15 on 4", 15, 4, [](Door& d) { d.DoorSetForeground(2); }, "\x1b[0;32;41m", 2, 4, 0x42},
    {"fg 31 after 7", 7, 0, [](Door& d) { d.DoorSetForeground(31); }, "\x1b[1;5;37m", 31, 0, 0x8F},
    {"fg 31 after 15", 15, 0, [](Door& d) { d.DoorSetForeground(31); }, "\x1b[5;37m", 31, 0, 0x8F},
    {"fg 31 after 23", 23, 0, [](Door& d) { d.DoorSetForeground(31); }, "\x1b[1;37m", 31, 0, 0x8F},
    {"fg 16 after 15 resets to blink", 15, 2, [](Door& d) { d.DoorSetForeground(16); }, "\x1b[0;5;30;42m", 16,
     2, 0xA0},
    {"fg 9 after 20 resets to bold", 20, 0, [](Door& d) { d.DoorSetForeground(9); }, "\x1b[0;1;34m", 9, 0, 0x09},
    {"colour 2 on 4 after 15 on 0", 15, 0, [](Door& d) { d.DoorSetColour(2, 4); }, "\x1b[0;32;41m", 2, 4, 0x42},
    {"colour 2 on 0 after 15 on 4", 15, 4, [](Door& d) { d.DoorSetColour(2, 0); }, "\x1b[0;32m", 2, 0, 0x02},
    {"colour 14 on 1 after 7 on 0", 7, 0, [](Door& d) { d.DoorSetColour(14, 1); }, "\x1b[1;33;44m", 14, 1, 0x1E},
    {"colour with only bg new", 14, 0, [](Door& d) { d.DoorSetColour(14, 3); }, "\x1b[46m", 14, 3, 0x3E},
    {"colour with only fg new", 14, 3, [](Door& d) { d.DoorSetColour(10, 3); }, "\x1b[32m", 10, 3, 0x3A},
    {"bg 0 under fg 7 resets", 7, 5, [](Door& d) { d.DoorSetBackground(0); }, "\x1b[0m", 7, 0, 0x07},
    {"same fg sends nothing", 14, 0, [](Door& d) { d.DoorSetForeground(14); }, "", 14, 0, 0x0E},
    {"same colours send nothing", 14, 2, [](Door& d) { d.DoorSetColour(14, 2); }, "", 14, 2, 0x2E},
    {"bg 1 then fg 14 from 7 on 0", 7, 0, [](Door& d) { d.DoorSetBackgroundThenForeground(1, 14); },
     "\x1b[44m\x1b[1;33m", 14, 1, 0x1E},
    {"bg 0 then fg 7 from 14 on 1", 14, 1, [](Door& d) { d.DoorSetBackgroundThenForeground(0, 7); },
     "\x1b[40m\x1b[0m", 7, 0, 0x07},
    {"bg 4 then fg 31 from 7 on 0", 7, 0, [](Door& d) { d.DoorSetBackgroundThenForeground(4, 31); },
     "\x1b[41m\x1b[1;5;37m", 31, 4, 0xCF},
    {"same bg, fg 12 from 7 on 2", 7, 2, [](Door& d) { d.DoorSetBackgroundThenForeground(2, 12); }, "\x1b[1;31m",
     12, 2, 0x2C},
    {"bg 3 then the same fg", 12, 2, [](Door& d) { d.DoorSetBackgroundThenForeground(3, 12); }, "\x1b[46m", 12, 3,
     0x3C},
    {"neither colour new", 12, 2, [](Door& d) { d.DoorSetBackgroundThenForeground(2, 12); }, "", 12, 2, 0x2C},
    {"bg 8 refused, fg 14 goes", 7, 0, [](Door& d) { d.DoorSetBackgroundThenForeground(8, 14); }, "\x1b[1;33m", 14,
     0, 0x0E},
    {"fg 32 refused", 7, 0, [](Door& d) { d.DoorSetForeground(32); }, "", 7, 0, 0x07},
    {"fg -1 refused", 7, 0, [](Door& d) { d.DoorSetForeground(-1); }, "", 7, 0, 0x07},
    {"bg 8 refused", 7, 0, [](Door& d) { d.DoorSetBackground(8); }, "", 7, 0, 0x07},
    {"colour with bg 8 refused", 7, 0, [](Door& d) { d.DoorSetColour(3, 8); }, "", 7, 0, 0x07},
    {"goto 5,3", 7, 0, [](Door& d) { d.DoorGotoXY(5, 3); }, "\x1b[3;5f", 7, 0, 0x07},
    {"clear screen", 7, 0, [](Door& d) { d.DoorClearScreen(); }, "\x1b[2J", 7, 0, 0x07},
    {"clear to end of line", 7, 0, [](Door& d) { d.DoorClearEol(); }, "\x1b[K", 7, 0, 0x07},
    {"write line", 7, 0, [](Door& d) { d.DoorWriteLn("Hi"); }, "Hi\r\n", 7, 0, 0x07},
    {"write char", 7, 0, [](Door& d) { d.DoorWriteChar(0xB3); }, "\xB3", 7, 0, 0x07},
};

TEST(DoorOutput, RemoteBytesOfEachOperation) {
  for (const ColourCase& c : kColourCases) {
    DoorFixture f;
    f.Remote();
    EditDoorRecords(f.door(), [&](DoorRecords& r) {
      r.textAttr.foreground = c.startFg;
      r.textAttr.background = c.startBg;
    });
    c.action(f.door());
    EXPECT_EQ(f.TakeSent(), c.sent) << c.name;
    EXPECT_EQ(f.door().records().textAttr.foreground, c.fg) << c.name;
    EXPECT_EQ(f.door().records().textAttr.background, c.bg) << c.name;
  }
}

TEST(DoorOutput, TheWorkedExampleInOneRun) {
  DoorFixture f;
  f.Remote();
  Door& d = f.door();
  d.DoorSetForeground(14);
  d.DoorSetForeground(12);
  d.DoorSetBackground(1);
  d.DoorSetForeground(2);
  d.DoorSetColour(7, 0);
  EXPECT_EQ(f.TakeSent(), "\x1b[1;33m\x1b[31m\x1b[44m\x1b[0;32;44m\x1b[0m");
}

// The two colours in one call against the two calls, from every start the
// caller's terminal can be in (its colours not known after a cut-off picture
// too), with the local screen on and off: the same bytes, TextAttr and screen.
TEST(DoorOutput, BackgroundThenForegroundIsTheTwoCallsInOne) {
  for (const bool displayOff : {false, true}) {
    DoorFixture one;
    DoorFixture two;
    for (DoorFixture* f : {&one, &two}) {
      f->Remote();
      EditDoorRecords(f->door(), [&](DoorRecords& r) { r.config.LocalDisplayOff = displayOff; });
    }
    int differences = 0;
    for (int startFg = 0; startFg <= 31; ++startFg) {
      for (const int startBg : {0, 1, 7}) {
        for (const bool unknown : {false, true}) {
          for (const int bg : {0, 1, 4, 7, 8}) {
            for (int fg = -1; fg <= 32; ++fg) {
              for (DoorFixture* f : {&one, &two}) {
                EditDoorRecords(f->door(), [&](DoorRecords& r) {
                  r.textAttr.foreground = startFg;
                  r.textAttr.background = startBg;
                  r.textAttr.callerUnknown = unknown;
                });
                f->console().SetAttr(0x07);
              }
              one.door().DoorSetBackgroundThenForeground(bg, fg);
              two.door().DoorSetBackground(bg);
              two.door().DoorSetForeground(fg);
              const TextAttr& a = one.door().records().textAttr;
              const TextAttr& b = two.door().records().textAttr;
              const bool same = one.TakeSent() == two.TakeSent() && a.foreground == b.foreground &&
                                a.background == b.background && a.callerUnknown == b.callerUnknown &&
                                one.console().Attr() == two.console().Attr() &&
                                one.door().localScreen().Foreground() == two.door().localScreen().Foreground() &&
                                one.door().localScreen().Background() == two.door().localScreen().Background();
              if (!same && ++differences <= 5) {
                ADD_FAILURE() << "display off " << displayOff << ", from " << startFg << " on " << startBg
                              << (unknown ? " (unknown)" : "") << ": bg " << bg << " then fg " << fg;
              }
            }
          }
        }
      }
    }
    EXPECT_EQ(differences, 0);
  }
}

TEST(DoorOutput, AColourPairToACallerWhoseColoursAreNotKnownGoesWhole) {
  DoorFixture f;
  f.Remote();
  EditDoorRecords(f.door(), [](DoorRecords& r) { r.textAttr.callerUnknown = true; });
  f.door().DoorSetBackgroundThenForeground(1, 14);
  EXPECT_EQ(f.TakeSent(), "\x1b[0;37;44m\x1b[1;33m");
  EXPECT_FALSE(f.door().records().textAttr.callerUnknown);
  EXPECT_EQ(f.console().Attr(), 0x1E);
}

TEST(DoorOutput, LocalConsoleFollowsTheColours) {
  for (const ColourCase& c : kColourCases) {
    DoorFixture f;
    f.Local();
    Door& d = f.door();
    d.DoorSetColour(c.startFg, c.startBg);
    c.action(d);
    EXPECT_EQ(f.TakeSent(), "") << c.name << ": local mode sends nothing";
    EXPECT_EQ(d.records().textAttr.foreground, c.fg) << c.name;
    EXPECT_EQ(d.records().textAttr.background, c.bg) << c.name;
    EXPECT_EQ(d.localScreen().Foreground(), c.fg) << c.name;
    EXPECT_EQ(d.localScreen().Background(), c.bg) << c.name;
    EXPECT_EQ(f.console().Attr(), c.attr) << c.name;
  }
}

TEST(DoorOutput, MonoRecordsButLeavesTheConsole) {
  DoorFixture f;
  f.Local();
  EditDoorRecords(f.door(), [](DoorRecords& r) { r.config.LocalColor = false; });
  f.door().DoorSetColour(14, 1);
  EXPECT_EQ(f.console().Attr(), 0x07);
  EXPECT_EQ(f.door().localScreen().Foreground(), 14);
  EXPECT_EQ(f.door().localScreen().Background(), 1);
}

TEST(DoorOutput, ScreenOffMovesOnlyTheCursor) {
  DoorFixture f;
  f.Remote();
  Door& d = f.door();
  EditDoorRecords(d, [](DoorRecords& r) { r.config.LocalDisplayOff = true; });
  d.DoorGotoXY(70, 3);
  d.DoorWrite("0123456789");
  EXPECT_EQ(d.WhereX(), 80);
  d.DoorWrite("x");  // would pass column 80: the cursor stays
  EXPECT_EQ(d.WhereX(), 80);
  d.DoorWriteChar('y');
  EXPECT_EQ(d.WhereX(), 80);
  d.DoorGotoXY(1, 4);
  d.DoorWriteLn("abc");
  EXPECT_EQ(d.WhereX(), 1);
  EXPECT_EQ(d.WhereY(), 5);
  d.DoorSetForeground(12);
  EXPECT_EQ(f.console().Attr(), 0x07) << "no colour reaches the console";
  EXPECT_EQ(d.localScreen().Foreground(), 7);
  EXPECT_EQ(test::ScreenRows(f.console()), std::string(25, '\n')) << "nothing drawn";
  EXPECT_EQ(f.TakeSent(), "\x1b[3;70f0123456789xy\x1b[4;1fabc\r\n\x1b[1;31m");
}

TEST(DoorOutput, ScreenOffBanner) {
  DoorFixture f;
  f.Remote();
  Door& d = f.door();
  EditDoorRecords(d, [](DoorRecords& r) { r.config.LocalDisplayOff = true; });
  d.SetStatusColours(15, 2);
  d.SetProgramName("Varnholt");
  d.DoorWrite("gone");
  d.DoorClearScreen();
  std::string expected(25, '\n');
  std::string rows;
  for (int r = 1; r <= 25; ++r) rows += f.console().RowText(r) + "\n";
  EXPECT_EQ(f.console().RowText(10), std::string(35, ' ') + "Varnholt" + std::string(37, ' '));
  EXPECT_EQ(f.console().RowText(12),
            std::string(25, ' ') + "Local screen mode turned off." + std::string(26, ' '));
  EXPECT_EQ(f.console().At(1, 1).attr, 0x2F) << "cleared in the status colours";
  EXPECT_EQ(d.localScreen().Foreground(), 15);
  EXPECT_EQ(d.localScreen().Background(), 2);
  EXPECT_EQ(d.WhereX(), 1);
  EXPECT_EQ(d.WhereY(), 1);
  EXPECT_EQ(f.TakeSent(), "gone\x1b[2J");
}

TEST(DoorOutput, CarrierLostBeforeAnythingIsSent) {
  DoorFixture f;
  f.Remote();
  f.DropCarrier();
  const int code = f.RunToEnd([&] { f.door().DoorWrite("Hello"); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.TakeSent(), "");
  EXPECT_EQ(f.console().RowText(2).substr(0, 34), "Carrier Dropped, returning to BBS.");
}

// Held output: nothing reaches the caller until the outermost hold ends,
// then every piece in order; the local console is written as it comes.
TEST(DoorOutput, HeldOutputGoesAtTheEndOfTheOutermostHold) {
  DoorFixture f;
  f.Remote();
  Door& d = f.door();
  std::string duringInner, duringOuter;
  d.WithRemoteHeld([&] {
    d.DoorWrite("ab");
    d.WithRemoteHeld([&] {
      d.DoorSetForeground(14);
      d.DoorWriteLn("cd");
    });
    duringInner = f.TakeSent();
    d.DoorGotoXY(5, 3);
    duringOuter = f.TakeSent();
    EXPECT_EQ(f.console().RowText(1).substr(0, 4), "abcd") << "the local side is not held";
  });
  EXPECT_EQ(duringInner, "") << "an inner hold's end sends nothing";
  EXPECT_EQ(duringOuter, "");
  EXPECT_EQ(f.TakeSent(), "ab\x1b[1;33mcd\r\n\x1b[3;5f");
  d.DoorWrite("after");
  EXPECT_EQ(f.TakeSent(), "after") << "no hold: at once";
}

TEST(DoorOutput, AHoldSendsOnPastItsLimit) {
  DoorFixture f;
  f.Remote();
  Door& d = f.door();
  const std::string line(100, 'x');
  std::size_t sentWithin = 0;
  d.WithRemoteHeld([&] {
    for (int i = 0; i < 100; ++i) d.DoorWrite(line);
    sentWithin = f.TakeSent().size();
  });
  EXPECT_GT(sentWithin, 0u) << "10000 bytes are not all held";
  EXPECT_EQ(sentWithin + f.TakeSent().size(), 100 * line.size());
}

// A hold left by an exception holds nothing afterwards; one whose first text
// finds no carrier ends the program before that text reaches either side.
TEST(DoorOutput, AHoldEndedByAnExceptionOrALostCarrier) {
  DoorFixture f;
  f.Remote();
  Door& d = f.door();
  EXPECT_THROW(d.WithRemoteHeld([&] {
    d.DoorWrite("lost");
    throw std::runtime_error("a write that ends the program");
  }),
               std::runtime_error);
  d.DoorWrite("after");
  EXPECT_EQ(f.TakeSent(), "after");
  d.WithRemoteHeld([&] { d.DoorWrite("held"); });
  EXPECT_EQ(f.TakeSent(), "held") << "nothing of the dropped hold came back";

  f.DropCarrier();
  const int code = f.RunToEnd([&] { d.WithRemoteHeld([&] { d.DoorWrite("Hello"); }); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.TakeSent(), "");
  EXPECT_EQ(f.console().RowText(1).find("Hello"), std::string::npos);
}

TEST(DoorOutput, WriteCharHasNoCarrierTest) {
  DoorFixture f;
  f.Remote();
  f.DropCarrier();
  EXPECT_EQ(f.RunToEnd([&] { f.door().DoorWriteChar('A'); }), -1) << "the program goes on";
}

class ShowFile : public ::testing::Test {
 protected:
  ShowFile() : dir_(true) { f_.Remote(); }
  void Write(const std::string& name, const std::string& contents) { dir_.Write(name, contents); }
  DoorFixture f_;
  test::TempDir dir_;
};

TEST_F(ShowFile, ExtensionSearchByTerminalType) {
  struct Case {
    const char* name;
    int type;
    std::vector<std::string> files;
    const char* shown;  // the file's contents are its name
  };
  const Case cases[] = {
      {"ANSI takes .ANS", 3, {"MENU", "MENU.ANS", "MENU.ASC"}, "MENU.ANS"},
      {"ANSI falls back to .ASC", 3, {"MENU", "MENU.ASC"}, "MENU.ASC"},
      {"ANSI falls back to the bare name", 3, {"MENU"}, "MENU"},
      {"ASCII never takes .ANS", 2, {"MENU", "MENU.ANS"}, "MENU"},
      {"RIP takes .ANS", 5, {"MENU.MUS", "MENU.ANS"}, "MENU.ANS"},
      {"type 4 takes .MUS", 4, {"MENU.MUS", "MENU.ANS"}, "MENU.MUS"},
      {"type 9 tries the bare name first", 9, {"MENU", "MENU.ANS"}, "MENU"},
      {"type 9 then goes down the table", 9, {"MENU.ANS"}, "MENU.ANS"},
  };
  for (const Case& c : cases) {
    test::TempDir dir(true);
    for (const auto& name : c.files) dir.Write(name, name);
    DoorFixture f;
    f.Remote();
    EditDoorRecords(f.door(), [&](DoorRecords& r) { r.caller.GraphicsLevel = static_cast<std::uint8_t>(c.type); });
    f.door().DoorShowFile("MENU");
    EXPECT_EQ(f.TakeSent(), c.shown) << c.name;
  }
}

TEST_F(ShowFile, NameWithADotIsUsedUnchanged) {
  Write("JOUST.ANS", "\x1b[1;31mX");
  f_.door().DoorShowFile("joust.ans");
  // The file's bytes as they are; TextAttr still holds 7, so the normal
  // colour at the end sends nothing.
  EXPECT_EQ(f_.TakeSent(), "\x1b[1;31mX");
  EXPECT_EQ(f_.console().RowText(1).substr(0, 1), "X");
  EXPECT_EQ(f_.console().At(1, 1).attr, 0x0C) << "the emulator drew it in light red";
  EXPECT_FALSE(f_.door().EmulationOn());
}

TEST_F(ShowFile, MissingFile) {
  EditDoorRecords(f_.door(), [](DoorRecords& r) { r.caller.GraphicsLevel = 3; });
  f_.door().DoorShowFile("NOPE");
  EXPECT_EQ(f_.TakeSent(), "File NOPE missing - please inform sysop\r\n");
  EXPECT_FALSE(f_.door().EmulationOn());
}

TEST_F(ShowFile, CtrlZEndsTheFile) {
  Write("A.TXT",
        "before\x1a"
        "after");
  f_.door().DoorShowFile("A.TXT");
  EXPECT_EQ(f_.TakeSent(), "before");
}

TEST_F(ShowFile, CtrlCAbortsAndPurges) {
  Write("A.TXT", "abcdef");
  EditDoorRecords(f_.door(), [](DoorRecords& r) { r.textAttr.foreground = 12; });
  f_.CallerTypes("\x03");
  f_.door().DoorShowFile("A.TXT");
  EXPECT_EQ(f_.TakeSent(), "\r\n") << "the key is seen before the first byte";
  EXPECT_EQ(f_.line().outputPurges(), 1);
  EXPECT_EQ(f_.door().records().textAttr.foreground, 12) << "the colour is left as it was";
}

TEST_F(ShowFile, CtrlSPausesUntilTheNextKey) {
  Write("A.TXT", "abc");
  f_.CallerTypes("\x13x");  // Ctrl-S, then any key
  f_.door().DoorShowFile("A.TXT");
  EXPECT_EQ(f_.TakeSent(), "abc");
  // Ctrl-S twice: the pause key stays Ctrl-S, so the next byte waits for a key.
  f_.CallerTypes("\x13\x13");
  auto log = RecordIdleCalls(f_.machine());
  int waits = 0;
  log->onCall = [&](IdleCall) {
    if (++waits == 1) f_.keyboard().Push('1');
  };
  Write("B.TXT", "xyz");
  f_.door().DoorShowFile("B.TXT");
  EXPECT_EQ(f_.TakeSent(), "xyz");
  EXPECT_EQ(waits, 1) << "y waited until the key came";
  EXPECT_FALSE(f_.door().DoorKeyPressed());
}

TEST_F(ShowFile, PictureColoursDoNotReachTextAttr) {
  Write("P.ANS", "\x1b[1;37m*");
  f_.door().DoorShowFile("P.ANS");
  f_.TakeSent();
  f_.door().DoorSetForeground(7);
  EXPECT_EQ(f_.TakeSent(), "") << "TextAttr still held 7";
}

}  // namespace
}  // namespace varn
