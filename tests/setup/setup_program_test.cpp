// The main menu, the first-time questions and the Setup screen, run on scripted keys.
#include "setup/setup_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "setup_fixture.h"

namespace varn {
namespace {

using test::Separator;
using test::SetupRun;

const std::string kConfig = "The Pit\r\nJoe Sysop\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n";
const std::string kAnswers = "The Pit\rJoe Sysop\rC:\\LORD\rC:\\DOORS\\VARN\r";

const std::string kMainMenu =
    "\n"
    "  Varnholt - Configuration\n" +
    Separator() +
    "\n"
    "  If you have any problems refer to VARN.DOC\n"
    "\n"
    "  [S]etup Config Files\n"
    "  [I]nstall VARN\n"
    "  [U]ninstall VARN\n"
    "  [E]xit\n"
    "\n"
    "  Configuration (? for menu)\n"
    "  (S,I,U)\n"
    "\n"
    "  Your Command, Sysop? :";

// The screen as SetupRun::Screen gives it: no trailing blanks.
std::string TrimRows(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string row = text.substr(start, end - start);
    row.erase(row.find_last_not_of(' ') + 1);
    out += row;
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

std::string SetupScreenText(const std::string& bbs, const std::string& sysop, const std::string& lord,
                            const std::string& game) {
  return TrimRows("  Varnholt - Setup\n" + Separator() +
                  "\n"
                  "  If you have any problems refer to VARN.DOC\n"
                  "\n"
                  "  [A] BBS Name            : " +
                  bbs +
                  "\n"
                  "  [B] Sysops Name         : " +
                  sysop +
                  "\n"
                  "  [C] LORD Directory      : " +
                  lord +
                  "\n"
                  "  [D] VARN Directory      : " +
                  game +
                  "\n"
                  "  [X] Save & Exit\n"
                  "\n"
                  "  Setup (? for menu)\n"
                  "  (A,B,C,D,X)\n"
                  "\n"
                  "  Your Command, Sysop? :");
}

TEST(MainMenu, FirstRunInAnEmptyDirectory) {
  SetupRun run;
  run.AtWait([&] {
    EXPECT_EQ(run.Screen(), "VARN.CFG not found\n<MORE>");
    run.Keys(" ");
  });
  run.AtWait([&] {
    EXPECT_EQ(run.Screen(),
              "VARN.CFG not found\n<MORE>\n\n\n  Varnholt - Setup\n" + Separator() + "\n\n  BBS Name\n  :");
    EXPECT_EQ(run.AttrAt(3, 5), 0x0F);              // "Varnholt" in white
    EXPECT_EQ(run.AttrAt(14, 5), 0x02);             // "Setup" in green
    EXPECT_EQ(run.AttrAt(1, 6), 0x0A);              // the separator
    EXPECT_EQ(run.machine->console().WhereX(), 5);  // after "  : "
    run.Keys("The Pit\rJoe Sysop\rC:\\LORD\r");
  });
  run.AtWait([&] {
    EXPECT_EQ(run.Row(9), "  : The Pit");
    EXPECT_EQ(run.AttrAt(5, 9), 0x0A);  // the answer echoed in light green
    EXPECT_EQ(run.Row(10), "  Sysops First and Last Name");
    EXPECT_EQ(run.Row(12), "  LORD Directory (No Trailing \"\\\" please)");
    EXPECT_EQ(run.Row(14), "  Varnholt Directory (No Trailing \"\\\" please)");
    EXPECT_EQ(run.Row(15), "  :");
    EXPECT_FALSE(std::filesystem::exists(run.dir / "VARN.CFG"));
    run.Keys("C:\\DOORS\\VARN\r");
  });
  run.AtWait([&] {
    EXPECT_EQ(run.Config(), kConfig);
    EXPECT_EQ(run.Screen(), kMainMenu);
    run.Keys("E");
  });
  EXPECT_EQ(run.Run(""), 0);
  EXPECT_TRUE(run.host.StepsLeft() == 0);
  EXPECT_EQ(run.Screen(), kMainMenu);  // not cleared at the end
}

TEST(MainMenu, ScreenColours) {
  SetupRun run;
  run.WriteConfig(kConfig);
  EXPECT_EQ(run.Run(""), std::nullopt);
  struct Case {
    int column, row;
    std::uint8_t attr;
  } cases[] = {
      {3, 2, 0x0F},   {14, 2, 0x02}, {1, 3, 0x0A},  {77, 3, 0x0A},  {3, 4, 0x02},
      {3, 6, 0x02},   {4, 6, 0x05},  {5, 6, 0x02},  {4, 9, 0x05},   {3, 11, 0x05},
      {17, 11, 0x08}, {3, 12, 0x08}, {3, 14, 0x02}, {18, 14, 0x0A}, {23, 14, 0x02},
  };
  for (const Case& c : cases) EXPECT_EQ(run.AttrAt(c.column, c.row), c.attr) << c.column << "," << c.row;
  EXPECT_EQ(run.machine->console().WhereX(), 26);  // after the prompt's last blank
  EXPECT_EQ(run.machine->console().WhereY(), 14);
}

TEST(MainMenu, Keys) {
  struct Case {
    const char* name;
    std::string keys;
    std::optional<int> exitCode;
    std::string row1;  // first row of the screen when the script ends
  } cases[] = {
      {"E", "E", 0, ""},
      {"e", "e", 0, ""},
      {"? redraws", "?", std::nullopt, ""},
      {"unknown key redraws", "xZ\x1b", std::nullopt, ""},
      {"extended key redraws", std::string("\0I", 2), std::nullopt, ""},
      {"S", "S", std::nullopt, "  Varnholt - Setup"},
      {"s", "s", std::nullopt, "  Varnholt - Setup"},
      {"s then x then e", "sxe", 0, ""},
      {"X in the setup screen does not end the program", "sX", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SetupRun run;
    run.WriteConfig(kConfig);
    EXPECT_EQ(run.Run(c.keys), c.exitCode) << c.name;
    EXPECT_EQ(run.Row(1), c.row1) << c.name;
    if (c.row1.empty()) {
      EXPECT_EQ(run.Screen(), kMainMenu) << c.name;
    }
    EXPECT_EQ(run.Config(), kConfig) << c.name;
  }
}

TEST(MainMenu, EveryPassReloadsTheFile) {
  SetupRun run;
  run.WriteConfig(kConfig);
  run.AtWait([&] {
    run.WriteConfig("Other\r\nSomeone\r\n");
    run.Keys("?S");
  });
  EXPECT_EQ(run.Run(""), std::nullopt);
  EXPECT_TRUE(run.host.StepsLeft() == 0);
  EXPECT_EQ(run.Screen(), SetupScreenText("Other", "Someone", "", ""));
}

TEST(MainMenu, ConfigVanishedBeforeInstallOrUninstall) {
  // VARN.CFG is opened by the pass's presence test and read, then by the key's own test.
  {
    SetupRun run;
    run.WriteConfig("Old\r\nOld\r\nOld\r\nOld\r\n");
    run.faults->vanish = "VARN.CFG";
    run.faults->vanishAt = 3;
    run.AtWait([&] {
      EXPECT_EQ(run.Row(14), "  Your Command, Sysop? : VARN.CFG not found");
      EXPECT_EQ(run.Row(15), "<MORE>");
      run.Keys(" ");
    });
    run.AtWait([&] {
      EXPECT_EQ(run.Row(21), "  BBS Name");  // the first-time questions follow the pause
      run.Keys(kAnswers);
    });
    EXPECT_EQ(run.Run("I"), 0);  // ends after the answers, without the menu
    EXPECT_TRUE(run.host.StepsLeft() == 0);
    EXPECT_EQ(run.Config(), kConfig);
  }
  {
    SetupRun run;
    run.WriteConfig("Old\r\nOld\r\nOld\r\nOld\r\n");
    run.faults->vanish = "VARN.CFG";
    run.faults->vanishAt = 3;
    EXPECT_EQ(run.Run("u"), 0);  // at once: no pause, no questions
    EXPECT_EQ(run.Row(14), "  Your Command, Sysop? : VARN.CFG not found");
    EXPECT_EQ(run.Row(15), "");
    EXPECT_EQ(run.machine->console().WhereY(), 15);
  }
}

TEST(MainMenu, InstallMessageContinuesThePromptLine) {
  SetupRun run;
  std::filesystem::create_directories(run.dir / "lord");
  run.dir.Write("lord/3rdparty.dat", "");
  run.WriteConfig("The Pit\r\nJoe\r\n" + run.dir.str() + "/LORD\r\n/srv/varn\r\n");
  EXPECT_EQ(run.Run("i"), std::nullopt);
  EXPECT_EQ(run.Row(14), "  Your Command, Sysop? : Varnholt has been installed!");
  EXPECT_EQ(run.Row(15), "<MORE>");
  EXPECT_EQ(run.dir.Read("lord/3rdparty.dat"), "\r\n/srv/varn/VARN.EXE *\r\n`0V`2arnholt\r\n");
  EXPECT_EQ(run.Run(" i"), std::nullopt);  // the next pass: now it is there
  EXPECT_EQ(run.Row(14), "  Your Command, Sysop? :   VARN is already installed!");
}

TEST(MainMenu, KeyAtTheUninstallPause) {
  const std::string entry = "/srv/varn\\VARN.EXE *\r\n`0V`2arnholt\r\n";
  struct Case {
    const char* name;
    std::string keys;
    std::optional<int> exitCode;
    std::string row1;
  } cases[] = {
      {"E ends the program", "uE", 0, "  Your Command, Sysop? :   Uninstalled!"},
      {"e ends the program", "ue", 0, "  Your Command, Sysop? :   Uninstalled!"},
      {"S opens the Setup screen", "uS", std::nullopt, "  Varnholt - Setup"},
      {"I is not acted on in the same pass", "uI", std::nullopt, ""},
      {"any other key: the menu", "u?", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SetupRun run;
    std::filesystem::create_directories(run.dir / "lord");
    run.dir.Write("lord/3RDPARTY.DAT", "A.EXE *\r\n`2A\r\n" + entry);
    run.WriteConfig("The Pit\r\nJoe\r\n" + run.dir.str() + "\\lord\r\n/srv/varn\r\n");
    EXPECT_EQ(run.Run(c.keys), c.exitCode) << c.name;
    EXPECT_EQ(run.Row(c.row1.empty() || c.row1[2] == 'V' ? 1 : 14), c.row1) << c.name;
    EXPECT_EQ(run.dir.Read("lord/3RDPARTY.DAT"), "A.EXE *\r\n`2A\r\n") << c.name;
  }
}

TEST(SetupScreen, EditingAValueWritesTheFileAtOnce) {
  struct Case {
    const char* name;
    std::string keys;
    std::string label;  // asked for the new value
    std::string config;
  } cases[] = {
      {"A", "aNew BBS\r", "  BBS Name", "New BBS\r\nJoe Sysop\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n"},
      {"B", "BAnn\r", "  Sysops Name", "The Pit\r\nAnn\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n"},
      {"C with a trailing backslash", "cD:\\LORD\\\r", "  LORD Directory (No Trailing \"\\\" please)",
       "The Pit\r\nJoe Sysop\r\nD:\\LORD\\\r\nC:\\DOORS\\VARN\r\n"},
      {"D", "d/srv/varn\r", "  Varnholt Directory (No Trailing \"\\\" please)",
       "The Pit\r\nJoe Sysop\r\nC:\\LORD\r\n/srv/varn\r\n"},
      {"Enter alone empties the value", "a\r", "  BBS Name",
       "\r\nJoe Sysop\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n"},
  };
  for (const Case& c : cases) {
    SetupRun run;
    run.WriteConfig(kConfig);
    run.AtWait([&] {
      EXPECT_EQ(run.Row(14), "  Your Command, Sysop? :") << c.name;
      EXPECT_EQ(run.Row(15), c.label) << c.name;
      EXPECT_EQ(run.Row(16), "  :") << c.name;
      run.Keys(c.keys.substr(1));
    });
    run.AtWait([&] {
      EXPECT_EQ(run.Config(), c.config) << c.name;  // before X: every change is saved at once
      const SetupConfig now = ParseSetupConfig(c.config);
      EXPECT_EQ(run.Screen(),
                SetupScreenText(now.BbsName, now.SysopName, now.LordDirectory, now.GameDirectory))
          << c.name;
      run.Keys("xe");
    });
    EXPECT_EQ(run.Run("s" + c.keys.substr(0, 1)), 0) << c.name;
    EXPECT_TRUE(run.host.StepsLeft() == 0) << c.name;
    EXPECT_EQ(run.Config(), c.config) << c.name;
  }
}

TEST(SetupScreen, OtherKeysRereadTheFile) {
  SetupRun run;
  run.WriteConfig(kConfig);
  run.AtWait([&] {
    run.WriteConfig("Changed\r\n");
    run.Keys("?");
  });
  EXPECT_EQ(run.Run("s"), std::nullopt);
  EXPECT_TRUE(run.host.StepsLeft() == 0);
  EXPECT_EQ(run.Screen(), SetupScreenText("Changed", "", "", ""));
}

TEST(SetupScreen, ValuesAreShownThroughThePipeWriter) {
  SetupRun run;
  run.WriteConfig("My |0CRed|0A BBS\r\n" + std::string(300, 'n') + "\r\n\r\n\r\n");
  EXPECT_EQ(run.Run("s"), std::nullopt);
  EXPECT_EQ(run.Row(5), "  [A] BBS Name            : My Red BBS");
  EXPECT_EQ(run.AttrAt(29, 5), 0x0A);  // "My"
  EXPECT_EQ(run.AttrAt(32, 5), 0x0C);  // "Red" in red
  EXPECT_EQ(run.AttrAt(36, 5), 0x0A);
  // Label and value together are cut to 255 characters, so that line ends
  // without LF and CR and the next label follows it directly.
  const std::string shown =
      "  [B] Sysops Name         : " + std::string(255 - 40, 'n') + "  [C] LORD Directory      :";
  EXPECT_EQ(run.Row(6) + run.Row(7) + run.Row(8) + run.Row(9), shown);
  EXPECT_EQ(run.Row(10), "  [D] VARN Directory      :");
  EXPECT_EQ(run.Run("x"), std::nullopt);
  EXPECT_EQ(run.Config(),
            "My |0CRed|0A BBS\r\n" + std::string(300, 'n') + "\r\n\r\n\r\n");  // nothing written
  EXPECT_EQ(run.Run("sa|0CX\r"), std::nullopt);
  EXPECT_EQ(run.Config(), "|0CX\r\n" + std::string(255, 'n') + "\r\n\r\n\r\n");  // the 255 are stored
}

// Values ending in a cut-off code: each row keeps its own line, the value
// shows its last characters, and the next label keeps its colours.
TEST(SetupScreen, ValueEndingInACutCodeIsShownAsText) {
  const char* const values[] = {"The Pit|", "Joe|0", "C:\\LORD|", "|0"};
  SetupRun run;
  run.WriteConfig(std::string(values[0]) + "\r\n" + values[1] + "\r\n" + values[2] + "\r\n" + values[3] + "\r\n");
  EXPECT_EQ(run.Run("s"), std::nullopt);
  EXPECT_EQ(run.Screen(), SetupScreenText(values[0], values[1], values[2], values[3]));
  for (int row = 5; row <= 8; ++row) {
    EXPECT_EQ(run.AttrAt(3, row), 0x02) << "row " << row << ": the label's [ in green";
    EXPECT_EQ(run.AttrAt(4, row), 0x05) << "row " << row << ": the key letter in magenta";
    EXPECT_EQ(run.AttrAt(29, row), 0x0A) << "row " << row << ": the value in light green";
  }
}

TEST(SetupScreen, FileGoneWhenReadBackIsAnError) {
  SetupRun run;
  run.WriteConfig(kConfig);
  run.faults->vanish = "VARN.CFG";
  run.faults->vanishAt = 3;  // the pass's presence test and read, then the read-back
  EXPECT_EQ(run.Run("s?"), RuntimeError::kExitCode);
}

TEST(SaveConfig, FailedWriteIsAnErrorAndLeavesTheOldFile) {
  SetupRun run;
  run.WriteConfig(kConfig);
  run.faults->failReplace = "VARN.CFG";
  EXPECT_EQ(run.Run("saNew\r"), RuntimeError::kExitCode);
  EXPECT_EQ(run.Config(), kConfig);
  SetupRun first;
  first.faults->failReplace = "VARN.CFG";
  EXPECT_EQ(first.Run(" " + kAnswers), RuntimeError::kExitCode);
  EXPECT_FALSE(std::filesystem::exists(first.dir / "VARN.CFG"));
}

TEST(LoadConfig, UnreadableFileIsAnError) {
  SetupRun run;
  run.WriteConfig(kConfig);
  run.faults->failRead = "VARN.CFG";
  EXPECT_EQ(run.Run(""), RuntimeError::kExitCode);
}

TEST(LoadConfig, NameMatchedWithoutRegardToCase) {
  SetupRun run;
  run.dir.Write("varn.cfg", kConfig);
  EXPECT_EQ(run.Run("saX\r"), std::nullopt);
  EXPECT_EQ(run.dir.Read("varn.cfg"), "X\r\nJoe Sysop\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n");
  EXPECT_FALSE(std::filesystem::exists(run.dir / "VARN.CFG"));
}

}  // namespace
}  // namespace varn
