// The status line and the sysop chat as whole 80x25 screens of the console
// model, against goldens in tests/data/door/ (VARN_UPDATE_GOLDENS=1 rewrites them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "door/door_fixture.h"
#include "platform/devices/keyboard.h"

namespace varn {
namespace {

using test::DoorFixture;
using test::EditDoorRecords;

// Rows are counted from 1, as the console counts them, and the last row gets its newline too, so a
// golden has exactly kRows lines.
std::string Screen(const Console& console) {
  std::string out;
  for (int row = 1; row <= Console::kRows; ++row) out += console.RowText(row) + "\n";
  return out;
}

// With VARN_UPDATE_GOLDENS set to any value, even an empty one, the file is written first and then
// compared with what was just written. A failed ASSERT in here returns from this helper alone; the
// calling test goes on to its next line.
void ExpectGolden(const Console& console, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(VARN_TEST_DATA) / "door" / (name + ".screen");
  const std::string screen = Screen(console);
  if (std::getenv("VARN_UPDATE_GOLDENS")) {
    std::filesystem::create_directories(path.parent_path());
    test::WriteFileBytes(path, screen);
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(screen, test::ReadFileBytes(path)) << "screen differs from " << path;
}

// A local run with a known name, title and colours and 30 minutes on the clock. The tests' time
// fields are worked out from those 30 minutes.
class StatusScreen : public ::testing::Test {
 protected:
  StatusScreen() {
    f_.Local();
    Door& d = f_.door();
    EditDoorRecords(d, [](DoorRecords& r) {
      r.caller.FirstName = "JOHN";
      r.caller.LastName = "SMITH";
    });
    d.SetProgramName("Varnholt");
    d.SetStatusColours(15, 2);
    d.SetMinutesAtStart(30);
  }
  DoorFixture f_;
};

TEST_F(StatusScreen, StatusLine) {
  f_.door().DoorWrite("game text");
  f_.door().UpdateStatusLine();
  ExpectGolden(f_.console(), "status_line");
  // substr counts from 0 and columns from 1, so offset 31 is column 32. The title has 17
  // characters; centred in 80 columns it leaves 63 blank, 31 of them on the left.
  EXPECT_EQ(f_.console().RowText(25).substr(31, 17), "Varnholt - Node 1") << "title at column 32";
  // The seconds run from 60 down to 1, not from 59 to 0, so a full 30 minutes shows as 29:60.
  EXPECT_EQ(f_.console().RowText(25).substr(73, 5), "29:60");
  // The attribute holds the background in the high four bits and the foreground in the low four:
  // colours 15 and 2 give 0x2F.
  EXPECT_EQ(f_.console().At(1, 25).attr, 0x2F) << "white on green";
  EXPECT_EQ(f_.console().At(80, 25).attr, 0x2F) << "the whole row takes the background";
  EXPECT_EQ(f_.console().Attr(), 0x07) << "the game's colours are back";
  // "game text" has nine characters, so the game's cursor must be back at column 10 of row 1 after
  // the drawing in row 25.
  EXPECT_EQ(f_.door().WhereX(), 10);
  EXPECT_EQ(f_.door().WhereY(), 1);
  EXPECT_EQ(f_.console().WindowBottom(), 24);
  EXPECT_FALSE(f_.console().CursorHidden());
}

TEST_F(StatusScreen, TimeFieldCountsDownAndRedrawsOnlyOnChange) {
  Door& d = f_.door();
  d.UpdateStatusLine();
  // 1800 - 61 = 1739 seconds are left, which is 28 * 60 + 59.
  f_.clock().Advance(61 * 1000);
  d.UpdateStatusLine();
  EXPECT_EQ(f_.console().RowText(25).substr(73, 7), "28:59  ");
  f_.clock().Advance(58 * 1000);
  d.UpdateStatusLine();
  EXPECT_EQ(f_.console().RowText(25).substr(73, 7), "28:01  ");
  // 120 seconds have now passed and 1680 are left, exactly 28 minutes. The field turns from 28:01
  // to 27:60 and never shows 28:00.
  f_.clock().Advance(1000);
  d.UpdateStatusLine();
  EXPECT_EQ(f_.console().RowText(25).substr(73, 7), "27:60  ");
}

TEST_F(StatusScreen, LongestTitleStartsAtColumnFive) {
  Door& d = f_.door();
  d.SetProgramName(std::string(70, 'N'));  // cut to 60
  // A three-digit node makes the suffix 11 characters long, so the title comes to 60 + 11 = 71.
  EditDoorRecords(d, [](DoorRecords& r) { r.config.Node = 255; });
  d.UpdateStatusLine();
  const std::string row = f_.console().RowText(25);
  // 71 characters from column 5; the time field from column 74 overwrites its end.
  EXPECT_EQ(row.substr(0, 4), "JOHN");
  // Columns 5 to 73 hold 69 of the 71 characters; the last two digits of 255 lie under the time
  // field.
  EXPECT_EQ(row.substr(4, 69), std::string(60, 'N') + " - Node 2");
  EXPECT_EQ(row.substr(73, 5), "29:60");
}

TEST_F(StatusScreen, HugeTimeNeverScrollsTheScreen) {
  Door& d = f_.door();
  // The field would read 31999:60, eight characters from column 74, and so run one past column 80.
  // A write past the end of the bottom row could scroll the screen, and "top" would then leave row
  // 1.
  d.SetMinutesAtStart(32000);
  d.DoorWrite("top");
  d.UpdateStatusLine();
  EXPECT_EQ(f_.console().RowText(1).substr(0, 3), "top");
  EXPECT_EQ(f_.console().RowText(25).substr(73, 6), "31999:");
}

// Switching the help off doesn't bring the status text back by itself: the second toggle clears
// the flag and draws the help again, and the name returns with the next UpdateStatusLine.
TEST_F(StatusScreen, HelpLineToggle) {
  Door& d = f_.door();
  d.UpdateStatusLine();
  d.ToggleHelpLine();
  ExpectGolden(f_.console(), "help_line");
  EXPECT_TRUE(d.HelpShowing());
  d.UpdateStatusLine();  // the help stays; only the time field is written
  EXPECT_EQ(f_.console().RowText(25).substr(0, 8), " F1=Help");
  EXPECT_EQ(f_.console().RowText(25).substr(73, 5), "29:60");
  d.ToggleHelpLine();
  EXPECT_FALSE(d.HelpShowing());
  EXPECT_EQ(f_.console().RowText(25).substr(0, 8), " F1=Help") << "the second F1 draws it once more";
  d.UpdateStatusLine();
  EXPECT_EQ(f_.console().RowText(25).substr(0, 10), "JOHN SMITH");
}

TEST_F(StatusScreen, StatusOffLeavesRowEmptyButF1Works) {
  Door& d = f_.door();
  EditDoorRecords(d, [](DoorRecords& r) { r.config.StatusLineOn = false; });
  // The waiting 'k' lets DoorReadKey return. In the second read F1 is handled inside the wait and
  // isn't handed to the game, so a 'k' has to follow it there as well.
  f_.keyboard().Push('k');
  d.DoorReadKey();
  EXPECT_EQ(f_.console().RowText(25), std::string(80, ' '));
  f_.keyboard().PushExtended(scan::kF1);
  f_.keyboard().Push('k');
  d.DoorReadKey();
  EXPECT_EQ(f_.console().RowText(25).substr(0, 15), " F1=Help Toggle");
}

TEST_F(StatusScreen, ScreenOffStillDrawsRowAndKeepsCursorHidden) {
  Door& d = f_.door();
  EditDoorRecords(d, [](DoorRecords& r) { r.config.LocalDisplayOff = true; });
  d.UpdateStatusLine();
  EXPECT_EQ(f_.console().RowText(25).substr(0, 10), "JOHN SMITH");
  EXPECT_TRUE(f_.console().CursorHidden());
}

// Runs a whole chat inside one DoorReadKey call. The chat's rows are blank again when that call
// returns, so the screen has to be taken while the chat is still open.
class ChatScreen : public ::testing::Test {
 protected:
  ChatScreen() {
    f_.Remote();
    EditDoorRecords(f_.door(), [](DoorRecords& r) { r.config.StatusLineOn = false; });  // the chat's rows only
  }
  // F2, then the keys; when they run out the screen is taken and ESC typed.
  std::string Chat(const std::string& sysopKeys, const std::string& callerKeys = "") {
    f_.keyboard().PushExtended(scan::kF2);
    f_.keyboard().Push(sysopKeys);
    f_.CallerTypes(callerKeys);
    std::string screen;
    auto log = RecordIdleCalls(f_.machine());
    // The hook runs when the door goes idle, which means that the typed keys of both sides are
    // used up. It takes the screen and then types the ESC that lets DoorReadKey return.
    log->onCall = [&](IdleCall) {
      // Later idle calls must neither replace the picture with the cleared screen nor type a
      // second ESC.
      if (!screen.empty()) return;
      screen = Screen(f_.console());
      f_.keyboard().Push(27);
    };
    EXPECT_EQ(f_.door().DoorReadKey(), 3) << "after a chat the game gets Ctrl-C";
    EXPECT_FALSE(f_.door().InChat());
    EXPECT_EQ(test::ScreenRows(f_.console(), 19, 24), std::string(6, '\n')) << "rows 19-24 blank after it";
    return screen;
  }
  // Compares a screen taken earlier, where ExpectGolden reads the console as it is now.
  void ExpectScreen(const std::string& screen, const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(VARN_TEST_DATA) / "door" / (name + ".screen");
    if (std::getenv("VARN_UPDATE_GOLDENS")) test::WriteFileBytes(path, screen);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(screen, test::ReadFileBytes(path)) << "screen differs from " << path;
  }
  DoorFixture f_;
};

TEST_F(ChatScreen, WrapsTheUnfinishedWordToTheNextLine) {
  std::string words;
  // Six words of ten characters and one of eight, spaces included, fill 68 columns, so the next
  // word reaches the end of the row while it is being typed.
  for (int i = 0; i < 6; ++i) words += "abcdefghi ";
  words += "abcdefg ";  // "hell" then starts at column 70
  // The backspace takes back the p, so the word that has to move is "hello,".
  const std::string screen = Chat(words + "hellp\bo,");
  ExpectScreen(screen, "chat_wrap");
}

TEST_F(ChatScreen, BreaksALongWordWithoutMovingIt) {
  ExpectScreen(Chat(std::string(80, 'x')), "chat_no_space");
}

TEST_F(ChatScreen, CrOnRow24ContinuesAtRow19) { ExpectScreen(Chat("\r\r\r\r\rhi"), "chat_cycle"); }

TEST_F(ChatScreen, CallerAndSysopColours) {
  // Throws away what was sent before the chat, so that the string below holds the chat's bytes
  // alone.
  f_.TakeSent();
  Chat("s", "c");
  const std::string sent = f_.TakeSent();
  // Both keys in one pass: the sysop's s wins it, in light cyan, and the
  // caller's c follows in yellow; the ESC that ends the chat is the sysop's.
  EXPECT_NE(sent.find("\xAF\x1b[1;36ms\x1b[33mc\x1b[36m\x1b\x1b[0m"), std::string::npos)
      << ::testing::PrintToString(sent);
}

TEST_F(ChatScreen, F2InAChatDoesNothing) {
  // The first F2 opens the chat and the second arrives inside it. A second chat would leave the
  // read waiting after the ESC or leave keys behind.
  f_.keyboard().PushExtended(scan::kF2);
  f_.keyboard().PushExtended(scan::kF2);
  f_.keyboard().Push("a\x1b");
  EXPECT_EQ(f_.door().DoorReadKey(), 3);
  EXPECT_FALSE(f_.door().DoorKeyPressed()) << "one chat took every key";
}

}  // namespace
}  // namespace varn
