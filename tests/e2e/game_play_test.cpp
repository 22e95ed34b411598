// The README's play command on a pseudo-terminal, as a newcomer runs it: the
// demo installation made in a directory, the game in local mode on the
// terminal, a quit, and the same player turned away on the next play.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/game_process.h"
#include "e2e/program_on_pty.h"
#include "game/visit_record.h"

namespace varn::test {
namespace {

// play.sh on a pty, with the binary the tests built instead of its own build.
class PlayOnPty : public ProgramOnPty {
 public:
  explicit PlayOnPty(const std::vector<std::string>& args)
      : ProgramOnPty(Argv(args), {}, {{"VARN_PLAY_BINARY", VARN_BINARY_DIR "/apps/varn"}},
                     std::chrono::seconds(30)) {}

 private:
  static std::vector<std::string> Argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/bash", VARN_SOURCE_DIR "/play.sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
};

TEST(PlayCommand, PlaysLocallyOnTheTerminalAndKeepsTheDayInItsDirectory) {
  TempDir dir;
  {
    PlayOnPty play({"--class=thief", "--dir=" + dir.str()});
    ASSERT_TRUE(play.WaitForText("Your Command, Sly Tam? :"));
    EXPECT_EQ(play.Row(1), "  Varnholts - Training Grounds");
    // The status line is drawn by the key wait, just after the prompt reached the screen.
    ASSERT_TRUE(play.WaitForText("Varnholt - Node 1"));
    EXPECT_NE(play.Row(25).find("Varnholt - Node 1"), std::string::npos) << play.Row(25);
    play.Type("t");
    ASSERT_TRUE(play.WaitForText("Varnholts - Thief's Heaven"));
    play.Type("q");
    ASSERT_TRUE(play.WaitForText("Varnholts - Training Grounds"));
    play.Type("q");
    EXPECT_EQ(play.WaitForExit(), 0);
  }
  const auto visits = VisitRecord::Decode(ReadFileBytes(dir.path() / "varn" / "VARN.DAT"));
  ASSERT_TRUE(visits);
  EXPECT_TRUE(visits->Visited(42));  // the generator's level-5 thief
  {
    PlayOnPty play({"--dir=" + dir.str(), "--class=thief"});
    ASSERT_TRUE(play.WaitForText("train.  Return tommorow."));
    play.Type(" ");
    EXPECT_EQ(play.WaitForExit(), 0);
  }
}

// --help names every option play.sh takes (the ones its option loop accepts).
TEST(PlayCommand, HelpNamesEveryOption) {
  const std::string script = ReadFileBytes(VARN_SOURCE_DIR "/play.sh");
  // The patterns of the option loop's arms: the text before each ")" up to
  // "esac", split at "|". An option that takes a value is named with its "="
  // in --help (--dir=), a flag as itself (--web).
  std::istringstream loop(script.substr(script.find("case \"$arg\" in")));
  std::vector<std::string> options;
  std::string line;
  std::getline(loop, line);
  while (std::getline(loop, line) && line.find("esac") == std::string::npos) {
    std::istringstream patterns(line.substr(0, line.find(')')));
    std::string pattern;
    while (std::getline(patterns, pattern, '|')) {
      pattern.erase(0, pattern.find_first_not_of(' '));
      if (pattern.rfind("--", 0) != 0 || pattern == "--help") continue;
      options.push_back(pattern.substr(0, pattern.find('*')));
    }
  }
  ASSERT_GE(options.size(), 5u) << "the option loop was not found";
  PlayOnPty play({"--help"});
  ASSERT_EQ(play.WaitForExit(), 0);
  for (const std::string& option : options)
    EXPECT_NE(play.Output().find(option), std::string::npos) << option << " is not in --help:\n" << play.Output();
}

// After a local run the shell gets its terminal back as it was: the status
// line gone, the cursor shown at the start of a line, the whole screen
// scrolling again, plain colours.
TEST(PlayCommand, ALocalRunGivesTheTerminalBackAsItFoundIt) {
  PlayOnPty play({"--class=thief"});
  ASSERT_TRUE(play.WaitForText("Varnholt - Node 1"));
  play.Type("q");
  ASSERT_EQ(play.WaitForExit(), 0);
  VtermScreen screen(80, 25);
  screen.Feed(play.Output(), Encoding::kUtf8);
  EXPECT_EQ(ProgramOnPty::Row(screen, 25), "") << "the status line stays";
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_TRUE(screen.CursorVisible());
  for (int row = screen.CursorRow(); row <= 25; ++row)
    EXPECT_EQ(ProgramOnPty::Row(screen, row), "") << "row " << row << ": the shell's lines are fresh ones";
  // The shell's own output: it reaches the last row (no scrolling region is
  // left), in the terminal's own colours.
  for (int i = 0; i < 30; ++i) screen.Feed("shell line\r\n", Encoding::kUtf8);
  screen.Feed("$ ", Encoding::kUtf8);
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(ProgramOnPty::Row(screen, 25), "$");
  EXPECT_EQ(ProgramOnPty::Row(screen, 24), "shell line");
  const ScreenCell cell = screen.CellAt(1, 25);
  EXPECT_EQ(cell.fg, 7);
  EXPECT_EQ(cell.bg, 0);
  EXPECT_FALSE(cell.blink);
}

}  // namespace
}  // namespace varn::test
