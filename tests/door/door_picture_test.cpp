// A picture shown with DoorShowFile, the caller's side rendered by an
// independent terminal and compared with the local console: the colours both
// are left in at the end or at an abort, keys seen at any byte of the picture
// (pictures straddling the blocks it is sent in too), and a sysop chat opened
// in the middle of a sequence.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/door_fixture.h"
#include "door/io/door_output.h"
#include "door/io/local_ansi_emulator.h"
#include "platform/devices/keyboard.h"
#include "support/vterm_screen.h"

namespace varn {
namespace {

using test::DoorFixture;
using test::EditDoorRecords;

constexpr std::size_t kBlock = 4 * kShowFileBlock;  // a block end some way in; pictures straddle it

// A picture whose last sequence starts `before` bytes ahead of a block end, so
// that it is cut by the block boundary at every point in turn.
std::string Straddling(std::size_t before, const std::string& tail) {
  return std::string(kBlock - before, '.') + tail;
}

// Keys already waiting are taken one a byte, but a key that arrives while a
// block goes out is seen where the next block begins. This file puts that
// place after byte `at` of the picture: a key typed while the first block
// goes out acts there.
std::string SeenAfterByte(std::size_t at, const std::string& picture) {
  return std::string(kShowFileBlock - at, '.') + picture;
}

// What the game does after a picture: a cleared screen and text in the
// colours it then sets, so that every cell on both sides shows the colours
// the door left each side in.
void GameAfterPicture(Door& door) {
  door.DoorClearScreen();
  door.DoorWrite("after");
  door.DoorGotoXY(1, 2);
  door.DoorSetForeground(14);
  door.DoorWrite("yellow");
  door.DoorSetBackground(2);
  door.DoorWriteLn(" on green");
}

class Picture : public ::testing::Test {
 protected:
  Picture() : dir_(true) {}
  void Show(DoorFixture& f, const std::string& picture) {
    dir_.Write("P.ANS", picture);
    f.door().DoorShowFile("P.ANS");
  }
  // The caller's screen from every byte sent so far against rows 1-24 of the
  // console (row 25 is the sysop's status row, never sent).
  static std::string Diff(DoorFixture& f, test::VtermScreen& screen) {
    screen.Feed(f.TakeSent());
    return test::DiffAgainstConsole(screen, f.console(), 24, false);
  }
  test::TempDir dir_;
};

// The picture ends in colours other than the game's; the closing colour
// DoorShowFile sends puts both sides in the same state.
TEST_F(Picture, LocalConsoleEndsAsTheCallersTerminal) {
  struct Case {
    const char* name;
    int fg, bg;  // the game's colours before the picture
    std::string picture;
    const char* closing;  // what the caller gets after the picture's bytes
  };
  const std::string blue = "\x1b[1;33;44mPIC";
  const Case cases[] = {
      {"game at 12 on 0: a full reset", 12, 0, blue, "\x1b[0m"},
      {"game at 12 on 4: reset and the game's background", 12, 4, blue, "\x1b[0;37;41m"},
      {"game at 7 on 0: nothing sent, both stay blue", 7, 0, blue, ""},
      {"game at 2 on 5: no reset, bold stays on both sides", 2, 5, blue, "\x1b[37m"},
      {"blinking picture, game at 20 on 0", 20, 0, "\x1b[5;31;46mB", "\x1b[0m"},
      {"picture reset to plain at its end", 10, 0, "\x1b[1;32;44mX\x1b[0m", "\x1b[0m"},
      {"closing sequence cut by the block end", 12, 0, Straddling(4, blue), "\x1b[0m"},
      {"colour cut by the block end", 12, 0, Straddling(7, blue), "\x1b[0m"},
      {"colour as the block's last byte", 12, 0, Straddling(1, "\x1b[44m"), "\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.Remote();
    f.door().DoorSetColour(c.fg, c.bg);
    test::VtermScreen screen(80, 24);
    screen.Feed(f.TakeSent());
    Show(f, c.picture);
    const std::string sent = f.TakeSent();
    EXPECT_EQ(sent, c.picture + c.closing) << "the caller's bytes";
    screen.Feed(sent);
    EXPECT_EQ(Diff(f, screen), "") << "right after the picture";
    GameAfterPicture(f.door());
    EXPECT_EQ(Diff(f, screen), "") << "the game's next screen";
  }
}

// With MONO the door never colours the console, so no picture colour may
// outlive the picture, ended or aborted; in a local run (no caller) the
// console ends as a caller's terminal would.
TEST_F(Picture, MonoAndLocalRunsGetTheirOwnColoursBack) {
  struct Case {
    const char* name;
    bool mono, local, abort;
    int fg;             // the game's colour before the picture
    std::uint8_t attr;  // of the game's text after the picture
  };
  const Case cases[] = {
      {"mono, remote, to the end", true, false, false, 12, 0x07},
      {"mono, remote, to the end, nothing sent", true, false, false, 7, 0x07},
      {"mono, remote, aborted", true, false, true, 12, 0x07},
      {"mono, local, to the end", true, true, false, 7, 0x07},
      {"colour, local, to the end: reset", false, true, false, 12, 0x07},
      {"colour, local, nothing to reset: the picture's colours stay", false, true, false, 7, 0x1E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    if (c.local) {
      f.Local();
    } else {
      f.Remote();
    }
    EditDoorRecords(f.door(), [&](DoorRecords& r) { r.config.LocalColor = !c.mono; });
    f.door().DoorSetForeground(c.fg);
    f.TakeSent();
    if (c.abort) f.line().afterSend = [&] {
        if (f.line().output().size() == 13) f.CallerTypes("\x03");
      };
    Show(f, "\x1b[1;33;44mPICTURE");
    f.door().DoorClearScreen();
    f.door().DoorWrite("x");
    EXPECT_EQ(f.console().At(1, 1).attr, c.attr) << "the game's text";
    EXPECT_EQ(f.console().At(80, 24).attr, c.attr) << "the cleared screen";
  }
}

// Ctrl-C or Ctrl-K at any byte: the caller is left in whatever of the picture
// reached it, so the next colour goes out whole, and both sides agree.
TEST_F(Picture, AbortAtEveryByteThenTheNextColourIsSentWhole) {
  const std::string picture = "\x1b[1;31;44mRED\x1b[5;32mGRN";
  // A cut inside a sequence leaves both sides' parsers in states of their
  // own; the screens are compared where the cut falls between sequences.
  const auto betweenSequences = [&picture](std::size_t at) {
    const std::size_t esc = picture.rfind('\x1b', at == 0 ? 0 : at - 1);
    return at == 0 || esc == std::string::npos || picture.find('m', esc) < at;
  };
  for (const char key : {'\x03', '\x0b'}) {
    for (const bool sysop : {false, true}) {
      for (std::size_t at = 0; at < picture.size(); ++at) {
        SCOPED_TRACE(std::string(key == 3 ? "Ctrl-C" : "Ctrl-K") + (sysop ? " on the keyboard" : " from the caller") +
                     " after byte " + std::to_string(at));
        DoorFixture f;
        f.Remote();
        EditDoorRecords(f.door(), [](DoorRecords& r) { r.config.StatusLineOn = false; });
        f.door().DoorSetForeground(2);
        test::VtermScreen screen(80, 24);
        screen.Feed(f.TakeSent());
        auto type = [&] {
          if (sysop) {
            f.keyboard().Push(static_cast<std::uint8_t>(key));
          } else {
            f.CallerTypes({&key, 1});
          }
        };
        const std::string file = SeenAfterByte(at, picture);
        f.line().afterSend = [&] {
          if (f.line().output().size() == 1) type();
        };
        Show(f, file);
        f.line().afterSend = nullptr;
        const std::string cut = f.TakeSent();
        screen.Feed(cut);
        EXPECT_EQ(cut, file.substr(0, kShowFileBlock) + "\r\n") << "cut there";
        f.door().DoorSetForeground(2);  // the game's |02, which TextAttr already holds
        f.door().DoorWrite("green");
        const std::string next = f.TakeSent();
        screen.Feed(next);
        EXPECT_EQ(next, "\x1b[0;32mgreen");
        f.door().DoorSetForeground(2);
        EXPECT_EQ(f.TakeSent(), "") << "once sent whole, unchanged colours send nothing again";
        if (betweenSequences(at)) {
          EXPECT_EQ(Diff(f, screen), "") << "the text after the abort";
          GameAfterPicture(f.door());
          EXPECT_EQ(Diff(f, screen), "") << "the game's next screen";
        }
      }
    }
  }
}

TEST_F(Picture, TheColourSentWholeAfterAnAbort) {
  struct Case {
    const char* name;
    std::function<void(Door&)> call;
    const char* sent;
  };
  const Case cases[] = {
      {"same foreground", [](Door& d) { d.DoorSetForeground(2); }, "\x1b[0;32;41m"},
      {"7 on 0", [](Door& d) { d.DoorSetColour(7, 0); }, "\x1b[0m"},
      {"bright", [](Door& d) { d.DoorSetForeground(14); }, "\x1b[0;1;33;41m"},
      {"bright blink", [](Door& d) { d.DoorSetForeground(31); }, "\x1b[0;1;5;37;41m"},
      {"blink", [](Door& d) { d.DoorSetForeground(17); }, "\x1b[0;5;34;41m"},
      {"background", [](Door& d) { d.DoorSetBackground(0); }, "\x1b[0;32m"},
      {"same background", [](Door& d) { d.DoorSetBackground(4); }, "\x1b[0;32;41m"},
      {"both", [](Door& d) { d.DoorSetColour(10, 3); }, "\x1b[0;1;32;46m"},
      {"both the same", [](Door& d) { d.DoorSetColour(2, 4); }, "\x1b[0;32;41m"},
      {"a refused colour sends nothing and waits for the next",
       [](Door& d) {
         d.DoorSetForeground(32);
         d.DoorSetBackground(8);
         d.DoorSetColour(7, 9);
         d.DoorSetForeground(2);
       },
       "\x1b[0;32;41m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.Remote();
    f.door().DoorSetColour(2, 4);
    f.CallerTypes("\x03");
    Show(f, "\x1b[1;35mPIC");
    f.TakeSent();
    c.call(f.door());
    EXPECT_EQ(f.TakeSent(), c.sent);
  }
  // A picture shown to its end after an aborted one closes with the colour whole.
  DoorFixture f;
  f.Remote();
  f.door().DoorSetForeground(12);
  f.TakeSent();
  f.CallerTypes("\x0b");
  Show(f, "\x1b[44mA");
  Show(f, "B");
  EXPECT_EQ(f.TakeSent(), "\r\nB\x1b[0m");
  EXPECT_EQ(f.door().records().textAttr.foreground, 7);
}

// Keys that the key wait takes and drops, arriving at any byte of a picture
// (also across a block end): the picture goes on without waiting for another key.
TEST_F(Picture, DroppedKeysNeverMakeThePictureWait) {
  struct Case {
    const char* name;
    std::function<void(DoorFixture&)> press;
    std::function<void(DoorFixture&)> check;  // what the key did
  };
  const auto none = [](DoorFixture&) {};
  const Case cases[] = {
      {"F1", [](DoorFixture& f) { f.keyboard().PushExtended(scan::kF1); },
       [](DoorFixture& f) { EXPECT_TRUE(f.door().HelpShowing()); }},
      {"F7", [](DoorFixture& f) { f.keyboard().PushExtended(scan::kF7); },
       [](DoorFixture& f) { EXPECT_EQ(f.door().TimeAdjustment(), 5); }},
      {"F8", [](DoorFixture& f) { f.keyboard().PushExtended(scan::kF8); },
       [](DoorFixture& f) { EXPECT_EQ(f.door().TimeAdjustment(), -5); }},
      {"F3", [](DoorFixture& f) { f.keyboard().PushExtended(scan::kF3); }, none},
      {"up arrow", [](DoorFixture& f) { f.keyboard().PushExtended(scan::kUp); }, none},
      {"left arrow", [](DoorFixture& f) { f.keyboard().PushExtended(scan::kLeft); }, none},
      {"a lone extended prefix", [](DoorFixture& f) { f.keyboard().Push(std::uint8_t{0}); }, none},
      {"caller's Ctrl-A", [](DoorFixture& f) { f.CallerTypes("\x01"); }, none},
      {"caller's Ctrl-N", [](DoorFixture& f) { f.CallerTypes("\x0e"); }, none},
      {"caller's Ctrl-A Ctrl-N and F1 together",
       [](DoorFixture& f) {
         f.CallerTypes("\x01\x0e");
         f.keyboard().PushExtended(scan::kF1);
       },
       [](DoorFixture& f) { EXPECT_TRUE(f.door().HelpShowing()); }},
  };
  const std::string shortPicture = "\x1b[1;36mHELLO";
  const std::string longPicture = Straddling(3, "\x1b[0mEND");
  for (const Case& c : cases) {
    // Seen before each byte of a short picture, and around a block end some
    // way into a long one, where the picture's last sequence is cut.
    struct Point {
      std::string file;
      std::size_t typedAt;  // bytes sent when the key comes
    };
    std::vector<Point> points;
    for (std::size_t at = 0; at < shortPicture.size(); ++at) points.push_back({SeenAfterByte(at, shortPicture), 1});
    for (std::size_t at = kBlock - 8; at <= kBlock; ++at) points.push_back({longPicture, at});
    for (const Point& p : points) {
      SCOPED_TRACE(std::string(c.name) + " typed after byte " + std::to_string(p.typedAt) + " of " +
                   std::to_string(p.file.size()));
      DoorFixture f;
      f.Remote();
      int waits = 0;
      auto log = RecordIdleCalls(f.machine());
      log->onCall = [&](IdleCall) {
        ++waits;
        f.keyboard().Push('z');  // what a caller would press to go on
      };
      f.line().afterSend = [&] {
        if (f.line().output().size() == p.typedAt) c.press(f);
      };
      Show(f, p.file);
      EXPECT_EQ(waits, 0) << "the picture waited for a key";
      EXPECT_EQ(f.TakeSent(), p.file) << "every byte, none held back";
      c.check(f);
      EXPECT_FALSE(f.door().DoorKeyPressed()) << "the key was taken";
    }
  }
}

// Keys the caller typed ahead, all waiting when the picture begins. The
// picture looks for a key before each byte: the k-th waiting key is read at
// the k-th byte, a Ctrl-S there waits for the next key (and pauses again when
// that is a Ctrl-S too), a Ctrl-C or Ctrl-K stops the picture after exactly
// the bytes before it, and any other key is dropped there. What the caller
// gets and what is left for the game are written out byte by byte.
TEST_F(Picture, TypedAheadKeysAreReadOneAtEachByte) {
  struct Case {
    const char* name;
    std::string picture;
    std::string typed;
    std::string sent;  // to the caller
    std::string left;  // keys the game gets after the picture
  };
  const std::string block(kShowFileBlock, 'R');
  const std::string overBlock = block + "STUVWX";  // six bytes past a block end
  const Case cases[] = {
      {"fewer keys than bytes", "ABCDEFGH", "xy", "ABCDEFGH", ""},
      {"as many keys as bytes", "ABCD", "wxyz", "ABCD", ""},
      {"more keys than bytes", "ABCD", "vwxyz!", "ABCD", "z!"},
      {"a picture of one byte", "A", "lr", "A", "r"},
      {"Ctrl-C as the first key", "ABCD", "\x03xy", "\r\n", "xy"},
      {"Ctrl-C as the third key", "ABCDEFGH", "ab\x03" "cd", "AB\r\n", "cd"},
      {"Ctrl-K as the fourth key", "ABCDEFGH", "abc\x0b" "d", "ABC\r\n", "d"},
      {"Ctrl-C as the last byte's key", "ABCD", "abc\x03" "d", "ABC\r\n", "d"},
      {"Ctrl-C after as many keys as bytes reaches the game", "ABCD", "abcd\x03", "ABCD", "\x03"},
      {"Ctrl-S then a key: both at the first byte", "ABCD", "\x13xyz!?", "ABCD", "?"},
      {"Ctrl-S as the second key, then Ctrl-C", "ABCD", "a\x13\x03z", "A\r\n", "z"},
      {"Ctrl-S then Ctrl-S: the pause goes on until another key", "ABCD", "\x13\x13\x13xy", "ABCD", ""},
      {"keys the wait drops take no byte of their own", "ABCD", std::string("a\x01\x0e" "b\x00" "cde", 8), "ABCD", "e"},
      {"as many keys as a block's bytes", block + "AB", std::string(kShowFileBlock, 'k') + "!", block + "AB", ""},
      {"keys into the next block", overBlock, std::string(kShowFileBlock + 6, 'k') + "!?", overBlock, "!?"},
      {"Ctrl-C as the key of a block's last byte", overBlock,
       std::string(kShowFileBlock - 1, 'k') + "\x03zz", block.substr(1) + "\r\n", "zz"},
      {"Ctrl-C as the key of the next block's third byte", overBlock,
       std::string(kShowFileBlock + 2, 'k') + "\x03zz", block + "ST\r\n", "zz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.Remote();
    EditDoorRecords(f.door(), [](DoorRecords& r) { r.config.StatusLineOn = false; });
    f.TakeSent();
    int waits = 0;
    auto log = RecordIdleCalls(f.machine());
    log->onCall = [&](IdleCall) {
      if (++waits > 1000) throw std::runtime_error("the picture waits for a key nobody types");
    };
    f.CallerTypes(c.typed);
    Show(f, c.picture);
    const std::string sent = f.TakeSent();
    EXPECT_EQ(sent.size(), c.sent.size());
    EXPECT_TRUE(sent == c.sent) << "sent: " << (sent.size() > 80 ? sent.substr(sent.size() - 80) : sent);
    std::string left;
    while (const std::optional<std::uint8_t> key = f.door().TakeWaitingKey()) left.push_back(static_cast<char>(*key));
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(waits, 0) << "the picture waited with keys typed ahead";
  }
}

// F2 in the middle of a picture's sequence: the chat's text is the door's own,
// so the emulator neither sees it nor loses its state.
TEST_F(Picture, ChatOpenedInsideASequence) {
  const std::string picture = "\x1b[1;33mAB\x1b[44mCD";
  for (std::size_t at = 1; at < picture.size(); ++at) {
    SCOPED_TRACE("F2 after byte " + std::to_string(at));
    // The emulator's state where F2 is seen, from a second emulator fed the same bytes.
    Console scratch;
    LocalAnsiEmulator alone(scratch);
    alone.Emulate(std::string_view(picture).substr(0, at));
    const bool inEscapeAtF2 = alone.InEscape();
    DoorFixture f;
    f.Remote();
    EditDoorRecords(f.door(), [](DoorRecords& r) { r.config.StatusLineOn = false; });
    f.line().afterSend = [&] {
      if (f.line().output().size() == 1 && !f.door().InChat()) f.keyboard().PushExtended(scan::kF2);
    };
    std::string title, typed;
    bool inEscapeInChat = false;
    auto log = RecordIdleCalls(f.machine());
    log->onCall = [&](IdleCall) {
      if (!f.door().InChat()) return;
      if (title.empty()) {
        title = f.console().RowText(19);
        inEscapeInChat = f.door().localScreen().emulator().InEscape();
        f.keyboard().Push("hi");
      } else if (typed.empty()) {
        typed = f.console().RowText(20);
        f.keyboard().Push(27);
      }
    };
    Show(f, SeenAfterByte(at, picture));
    EXPECT_EQ(title.substr(0, 56), " The SYSOP wants to chat with you.       [ESC] to exit. ");
    EXPECT_EQ(typed.substr(0, 4), "\xAFhi ");
    EXPECT_EQ(inEscapeInChat, inEscapeAtF2) << "the emulator's state is the picture's";
    for (int row = 1; row <= 24; ++row)
      EXPECT_EQ(f.console().RowText(row).find('\x1b'), std::string::npos) << "a stray ESC glyph on row " << row;
    EXPECT_FALSE(f.door().EmulationOn());
    EXPECT_FALSE(f.door().InChat());
  }
}

// F10 at any byte of a picture: the farewell reaches the local screen whole,
// not swallowed by or mixed into the picture's unfinished sequence.
TEST_F(Picture, EjectInsideASequence) {
  const std::string picture = "\x1b[1;33mAB\x1b[44mCD";
  const std::string farewell = "The SYSOP has terminated the game and is returning you to the BBS!";
  for (std::size_t at = 1; at < picture.size(); ++at) {
    SCOPED_TRACE("F10 after byte " + std::to_string(at));
    DoorFixture f;
    f.Remote();
    EditDoorRecords(f.door(), [](DoorRecords& r) { r.config.StatusLineOn = false; });
    f.line().afterSend = [&] {
      if (f.line().output().size() == 1) f.keyboard().PushExtended(scan::kF10);
    };
    EXPECT_EQ(f.RunToEnd([&] { Show(f, SeenAfterByte(at, picture)); }), 0);
    std::string screen;
    for (int row = 1; row <= 24; ++row) screen += f.console().RowText(row);
    EXPECT_NE(screen.find(farewell), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << "a stray ESC glyph";
  }
}

}  // namespace
}  // namespace varn
