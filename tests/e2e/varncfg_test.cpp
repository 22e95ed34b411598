// The real varncfg on a pty: what the sysop sees through an independent terminal,
// the keys a terminal sends, the files left behind, the terminal mode restored.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_process.h"
#include "platform/machine/program_end.h"
#include "setup/setup_fixture.h"
#include "support/test_machine.h"
#include "varncfg_pty.h"

namespace varn {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::VarncfgOnPty;

constexpr const char* kPrompt = "  Your Command, Sysop? :";
constexpr char kDel = 0x7F;  // what a terminal's Backspace key sends
constexpr char kEsc = 0x1B;
constexpr char kCtrlD = 0x04;
constexpr char kCtrlF = 0x06;

std::string Fixture(const std::string& name) {
  return ReadFileBytes(std::string(VARN_TEST_DATA "/setup/") + name);
}

// The terminal is back in its cooked mode once the program has gone.
void ExpectCookedMode(const VarncfgOnPty& run) {
  const termios mode = run.Mode();
  EXPECT_TRUE(mode.c_lflag & ICANON);
  EXPECT_TRUE(mode.c_lflag & ECHO);
  EXPECT_TRUE(mode.c_lflag & ISIG);
}

TEST(VarncfgE2e, FirstRunInAnEmptyDirectory) {
  TempDir dir;
  VarncfgOnPty run(dir.str());
  ASSERT_TRUE(run.WaitForRow(2, "<MORE>")) << run.ScreenText();
  EXPECT_EQ(run.Row(1), "VARN.CFG not found");
  EXPECT_EQ(run.screen().CellAt(1, 2).fg, 2);  // "<MORE>" in green
  run.Type(" ");
  ASSERT_TRUE(run.WaitForRow(8, "  BBS Name")) << run.ScreenText();
  EXPECT_EQ(run.Row(5), "  Varnholt - Setup");
  EXPECT_EQ(run.screen().CellAt(3, 5).fg, 15);
  run.Type("The Pit\r");
  ASSERT_TRUE(run.WaitForRow(10, "  Sysops First and Last Name")) << run.ScreenText();
  run.Type("Joe Sysop\r");
  ASSERT_TRUE(run.WaitForRow(12, "  LORD Directory (No Trailing \"\\\" please)")) << run.ScreenText();
  run.Type("C:\\LORD\r");
  ASSERT_TRUE(run.WaitForRow(14, "  Varnholt Directory (No Trailing \"\\\" please)")) << run.ScreenText();
  run.Type("C:\\DOORS\\VARN\r");
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  EXPECT_EQ(run.Row(2), "  Varnholt - Configuration");
  EXPECT_EQ(dir.Read("VARN.CFG"), "The Pit\r\nJoe Sysop\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n");

  // The same menu drawn in-process on the console model: both sides agree, colours included.
  {
    test::SetupRun model;
    model.WriteConfig(dir.Read("VARN.CFG"));
    EXPECT_EQ(model.Run(""), std::nullopt);
    EXPECT_EQ(test::DiffAgainstConsole(run.screen(), model.machine->console(), Console::kRows, false), "");
  }

  run.Type("e");
  EXPECT_EQ(run.WaitForExit(), 0);
  EXPECT_EQ(run.Row(14), kPrompt);  // the screen is left as it was
  ExpectCookedMode(run);
}

TEST(VarncfgE2e, EditingAValueInTheSetupScreen) {
  TempDir dir;
  dir.Write("VARN.CFG", "The Pit\r\nJoe Sysop\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n");
  VarncfgOnPty run(dir.str());
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("s");
  ASSERT_TRUE(run.WaitForRow(6, "  [B] Sysops Name         : Joe Sysop")) << run.ScreenText();
  EXPECT_EQ(run.screen().CellAt(4, 6).fg, 5);    // the key letter in magenta
  EXPECT_EQ(run.screen().CellAt(29, 6).fg, 10);  // the value in light green
  run.Type("b");
  ASSERT_TRUE(run.WaitForRow(15, "  Sysops Name")) << run.ScreenText();
  run.Type("Ann |0CRed\r");
  ASSERT_TRUE(run.WaitForRow(6, "  [B] Sysops Name         : Ann Red")) << run.ScreenText();
  EXPECT_EQ(run.screen().CellAt(33, 6).fg, 12);  // the value's own pipe code
  EXPECT_EQ(dir.Read("VARN.CFG"), "The Pit\r\nAnn |0CRed\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n");
  run.Type("X");
  ASSERT_TRUE(run.WaitForRow(2, "  Varnholt - Configuration")) << run.ScreenText();
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("E");
  EXPECT_EQ(run.WaitForExit(), 0);
  EXPECT_EQ(dir.Read("VARN.CFG"), "The Pit\r\nAnn |0CRed\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n");
  ExpectCookedMode(run);
}

TEST(VarncfgE2e, ValuesEndingInACutCodeKeepEveryRow) {
  TempDir dir;
  dir.Write("VARN.CFG", "The Pit|\r\nJoe|0\r\nC:\\LORD|\r\n/srv/varn|0\r\n");
  VarncfgOnPty run(dir.str());
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("s");
  ASSERT_TRUE(run.WaitForRow(9, "  [X] Save & Exit")) << run.ScreenText();
  EXPECT_EQ(run.Row(5), "  [A] BBS Name            : The Pit|");
  EXPECT_EQ(run.Row(6), "  [B] Sysops Name         : Joe|0");
  EXPECT_EQ(run.Row(7), "  [C] LORD Directory      : C:\\LORD|");
  EXPECT_EQ(run.Row(8), "  [D] VARN Directory      : /srv/varn|0");
  EXPECT_EQ(run.Row(9), "  [X] Save & Exit");
  for (int row = 5; row <= 8; ++row) EXPECT_EQ(run.screen().CellAt(4, row).fg, 5) << "row " << row;
  run.Type("xe");
  EXPECT_EQ(run.WaitForExit(), 0);
  EXPECT_EQ(dir.Read("VARN.CFG"), "The Pit|\r\nJoe|0\r\nC:\\LORD|\r\n/srv/varn|0\r\n");
}

TEST(VarncfgE2e, InstallThenUninstall) {
  TempDir dir;
  std::filesystem::create_directories(dir / "lord");
  const std::string original = Fixture("eight_entries.dat");
  dir.Write("lord/3RDPARTY.DAT", original);
  dir.Write("VARN.CFG", "The Pit\r\nJoe\r\n" + dir.str() + "/lord\r\n/srv/doors/varn\r\n");
  VarncfgOnPty run(dir.str());
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("i");
  ASSERT_TRUE(run.WaitForRow(14, std::string(kPrompt) + " Varnholt has been installed!")) << run.ScreenText();
  ASSERT_TRUE(run.WaitForRow(15, "<MORE>")) << run.ScreenText();
  EXPECT_EQ(dir.Read("lord/3RDPARTY.DAT"), original + "/srv/doors/varn/VARN.EXE *\r\n`0V`2arnholt\r\n");
  run.Type(" ");
  ASSERT_TRUE(run.WaitForRow(2, "  Varnholt - Configuration")) << run.ScreenText();
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("i");
  ASSERT_TRUE(run.WaitForText("VARN is already installed!")) << run.ScreenText();
  run.Type(" ");
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("u");
  ASSERT_TRUE(run.WaitForRow(14, std::string(kPrompt) + "   Uninstalled!")) << run.ScreenText();
  ASSERT_TRUE(run.WaitForRow(15, "<MORE>")) << run.ScreenText();
  EXPECT_EQ(dir.Read("lord/3RDPARTY.DAT"), original);
  run.Type("E");  // caught after the pause
  EXPECT_EQ(run.WaitForExit(), 0);
  ExpectCookedMode(run);
}

// The demo installation is a whole one: every key of the menu works on it as
// it made it, and the entry I writes names the program LORD is to start.
TEST(VarncfgE2e, EveryKeyWorksOnTheDemoInstallation) {
  test::DemoInstallation demo("--player=0");
  const std::string list = demo.Read(demo.LordDir() / "3RDPARTY.DAT");
  VarncfgOnPty run(demo.GameDir().string());
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  EXPECT_EQ(run.Row(4), "  If you have any problems refer to VARN.DOC");
  EXPECT_TRUE(std::filesystem::is_regular_file(demo.GameDir() / "VARN.DOC")) << "the document the menu names";
  run.Type("i");
  ASSERT_TRUE(run.WaitForText("Varnholt has been installed!")) << run.ScreenText();
  const std::string program = demo.GameDir().string() + "/VARN.EXE";
  EXPECT_EQ(demo.Read(demo.LordDir() / "3RDPARTY.DAT"), list + program + " *\r\n`0V`2arnholt\r\n");
  EXPECT_TRUE(std::filesystem::exists(program)) << "the entry names a program that is there";
  run.Type(" ");
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("u");
  ASSERT_TRUE(run.WaitForText("Uninstalled!")) << run.ScreenText();
  EXPECT_EQ(demo.Read(demo.LordDir() / "3RDPARTY.DAT"), list);
  run.Type(" ");
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("s");
  ASSERT_TRUE(run.WaitForRow(9, "  [X] Save & Exit")) << run.ScreenText();
  EXPECT_EQ(run.Row(7), "  [C] LORD Directory      : " + demo.LordDir().string());
  EXPECT_EQ(run.Row(8), "  [D] VARN Directory      : " + demo.GameDir().string());
  run.Type("xe");
  EXPECT_EQ(run.WaitForExit(), 0);
}

TEST(VarncfgE2e, LineEditorKeys) {
  TempDir dir;
  VarncfgOnPty run(dir.str());
  ASSERT_TRUE(run.WaitForRow(2, "<MORE>")) << run.ScreenText();
  run.Type(" ");
  ASSERT_TRUE(run.WaitForRow(8, "  BBS Name")) << run.ScreenText();
  // 130 characters typed: the line holds 126, the echo stops there too.
  run.Type(std::string(130, 'x'));
  ASSERT_TRUE(run.WaitForRow(10, std::string(126 - 76, 'x'))) << run.ScreenText();
  run.Type("\r");
  ASSERT_TRUE(run.WaitForRow(11, "  Sysops First and Last Name")) << run.ScreenText();
  run.Type(std::string("Joe Sysopp") + kDel + "\b" + "p\r");
  ASSERT_TRUE(run.WaitForRow(13, "  LORD Directory (No Trailing \"\\\" please)")) << run.ScreenText();
  EXPECT_EQ(run.Row(12), "  : Joe Sysop");
  run.Type("junk");
  ASSERT_TRUE(run.WaitForRow(14, "  : junk")) << run.ScreenText();
  run.Type(std::string(1, kEsc));  // a lone Esc: all of it goes
  ASSERT_TRUE(run.WaitForRow(14, "  :")) << run.ScreenText();
  run.Type("C:\\LORD\r");
  ASSERT_TRUE(run.WaitForRow(15, "  Varnholt Directory (No Trailing \"\\\" please)")) << run.ScreenText();
  // Ctrl-D brings back the previous line one character at a time, Ctrl-F the rest.
  run.Type(std::string(3, kCtrlD));
  ASSERT_TRUE(run.WaitForRow(16, "  : C:\\")) << run.ScreenText();
  run.Type(std::string(1, kCtrlF) + "\r");
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  EXPECT_EQ(dir.Read("VARN.CFG"), std::string(126, 'x') + "\r\nJoe Sysop\r\nC:\\LORD\r\nC:\\LORD\r\n");
  // Recall works across questions of the Setup screen as well.
  run.Type("sd");  // the long BBS name takes two rows of the Setup screen
  ASSERT_TRUE(run.WaitForRow(16, "  Varnholt Directory (No Trailing \"\\\" please)")) << run.ScreenText();
  run.Type(std::string(1, kCtrlF) + std::string(4, kDel) + "DOORS\\VARN\r");
  ASSERT_TRUE(run.WaitForRow(9, "  [D] VARN Directory      : C:\\DOORS\\VARN")) << run.ScreenText();
  run.Type("xe");
  EXPECT_EQ(run.WaitForExit(), 0);
  EXPECT_EQ(dir.Read("VARN.CFG"), std::string(126, 'x') + "\r\nJoe Sysop\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n");
  ExpectCookedMode(run);
}

// Sets up a LORD directory with the list and a VARN.CFG pointing at it.
void WriteInstallation(const TempDir& dir, const std::string& list) {
  std::filesystem::create_directories(dir / "lord");
  dir.Write("lord/3RDPARTY.DAT", list);
  dir.Write("VARN.CFG", "The Pit\r\nJoe\r\n" + dir.str() + "/lord\r\n/srv/doors/varn\r\n");
}

TEST(VarncfgE2e, FullListEndsTheProgramAfterThePause) {
  TempDir dir;
  const std::string full = Fixture("seventeen_lines.dat");
  WriteInstallation(dir, full);
  VarncfgOnPty run(dir.str());
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("I");
  ASSERT_TRUE(run.WaitForRow(2, "<MORE>")) << run.ScreenText();
  EXPECT_EQ(run.Row(1), "The limit of IGMs is 9.  Please remove one to install this.");
  EXPECT_EQ(run.Row(3), "");
  run.Type(" ");
  EXPECT_EQ(run.WaitForExit(), 0);
  EXPECT_EQ(dir.Read("lord/3RDPARTY.DAT"), full);
  ExpectCookedMode(run);
}

TEST(VarncfgE2e, CursorAndEditingKeysAreNotCommands) {
  // PgUp, Del and Home reach the program as 0 and the scan codes 73, 83 and 71:
  // "I", "S" and "G" if the scan code were taken for a key of its own.
  TempDir dir;
  const std::string list = Fixture("eight_entries.dat");
  WriteInstallation(dir, list);
  VarncfgOnPty run(dir.str());
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("\x1b[5~\x1b[3~\x1b[H");
  run.Type("?");
  ASSERT_TRUE(run.WaitForRow(14, kPrompt)) << run.ScreenText();
  run.Type("e");
  EXPECT_EQ(run.WaitForExit(), 0);
  EXPECT_EQ(run.Row(2), "  Varnholt - Configuration");
  EXPECT_EQ(dir.Read("lord/3RDPARTY.DAT"), list);
}

TEST(VarncfgE2e, WithoutATerminalItSaysSoAndWritesNothing) {
  TempDir dir;
  const std::string command =
      "cd '" + dir.str() + "' && '" + test::VarncfgBinary() + "' </dev/null >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.Read("out.txt"), "");
  EXPECT_NE(dir.Read("err.txt").find("terminal"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "VARN.CFG"));
}

TEST(VarncfgE2e, FailedWriteIsReportedBelowTheScreenNotAsSuccess) {
  // A directory where VARN.CFG should be: it cannot be opened as a file, so
  // the questions come, and the file cannot be put in its place.
  TempDir dir;
  std::filesystem::create_directories(dir / "VARN.CFG");
  VarncfgOnPty run(dir.str());
  ASSERT_TRUE(run.WaitForRow(2, "<MORE>")) << run.ScreenText();
  run.Type(" The Pit\rJoe Sysop\rC:\\LORD\rC:\\DOORS\\VARN\r");
  EXPECT_EQ(run.WaitForExit(), RuntimeError::kExitCode);
  EXPECT_EQ(run.Row(15), "  : C:\\DOORS\\VARN");
  EXPECT_EQ(run.Row(16), "Runtime error: VARN.CFG: cannot be written (disk full or write-protected?)")
      << run.ScreenText();
  EXPECT_FALSE(run.ScreenText().find("Configuration") != std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "VARN.CFG"));
  ExpectCookedMode(run);
}

}  // namespace
}  // namespace varn
