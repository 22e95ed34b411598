// Start-up on the real door layer: the three "not found" endings, a bad INFO
// line, the program directory, the status colours and the record loaded.
#include <gtest/gtest.h>

#include "game/game_harness.h"
#include "game/game_test_util.h"
#include "platform/host/files/posix_files.h"
#include "platform/machine/program_end.h"

namespace varn::game_test {
namespace {

TEST(GameStartup, MissingFilesEndTheRunWithALocalLineOnly) {
  struct Case {
    const char* name;
    std::function<void(GameRun&)> breakIt;
    std::string line;
    bool doorStarted;
  };
  const Case cases[] = {
      {"no VARN.CFG", [](GameRun& r) { r.RemoveGameFile("VARN.CFG"); }, "VARN.CFG not found", false},
      {"no INFO.1", [](GameRun& r) { std::filesystem::remove(r.LordDir() / "INFO.1"); }, "INFO.1 not found",
       false},
      {"no PLAYER.DAT", [](GameRun& r) { std::filesystem::remove(r.LordDir() / "PLAYER.DAT"); },
       "PLAYER.DAT not found", true},
  };
  for (const Case& c : cases) {
    GameRun run;
    c.breakIt(run);
    EXPECT_EQ(run.Play(""), 0) << c.name;
    EXPECT_NE(run.ScreenText().find(c.line + "\n"), std::string::npos) << c.name << "\n" << run.ScreenText();
    EXPECT_EQ(run.CallerBytes().find(c.line), std::string::npos) << c.name;
    if (!c.doorStarted) {
      EXPECT_EQ(run.CallerBytes(), "") << c.name;
    }
    EXPECT_FALSE(run.GameFile("VARNA.DAT")) << c.name;
    EXPECT_FALSE(run.GameFile("VARN.DAT")) << c.name;
    EXPECT_TRUE(run.Screens().empty()) << c.name << ": a key was waited for";
  }
}

TEST(GameStartup, NoNodeArgumentLooksForInfoWithNothingAfterThePoint) {
  GameRun run;
  // The harness passes node 1; a run with no argument is set up by hand.
  auto clock = std::make_unique<ManualClock>(Date{2026, 12, 21}, TimeOfDay{12, 0, 0, 0});
  Machine machine(std::move(clock),
                  std::make_unique<host::PosixFileSystem>((run.GameDir() / "varn").string()));
  Door door(machine);
  Game game(machine, door);
  EXPECT_EQ(RunProgram(machine.exits(), [&] { game.Run(); }), 0);
  EXPECT_EQ(RowsText(machine.console(), 1, 1), "INFO. not found\n");
  EXPECT_EQ(game.ProgramDirectory(), run.GameDir().string() + "/");
}

TEST(GameStartup, InfoLineThatIsNotANumberIsARuntimeError) {
  struct Case {
    const char* name;
    std::string info;
  };
  const Case cases[] = {
      {"line 1 a word", "first\r\n3\r\n"},
      {"line 2 a word", "0\r\nansi\r\n"},
      {"empty file", ""},
      {"line 1 beyond 16 bits", "70000\r\n3\r\n"},
  };
  for (const Case& c : cases) {
    GameRun run;
    run.WriteLordFile("INFO.1", c.info);
    EXPECT_EQ(run.Play(""), RuntimeError::kExitCode) << c.name;
    EXPECT_FALSE(run.GameFile("VARNA.DAT")) << c.name;
    EXPECT_EQ(run.PlayerFileBytes(), run.OriginalPlayerFileBytes()) << c.name;
  }
}

TEST(GameStartup, ShortInfoLeavesThePromptWithoutAName) {
  GameRun run;
  // Eleven lines, the name empty: the game reads twelve text lines, the rest empty.
  run.WriteLordFile("INFO.1", "0\r\n3\r\n\r\n\r\n60\r\n\r\n\r\n\r\n1\r\n38400\r\n0\r\n");
  run.Play("");
  EXPECT_EQ(run.game().PlayerName(), "");
  EXPECT_NE(run.CallerBytes().find("Your Command,\x1b[1;32m \x1b[0;32m? : "), std::string::npos);
}

TEST(GameStartup, RecordBeyondTheEndOfPlayerDatIsARuntimeError) {
  RunOptions options;
  options.playerIndex = 1;  // one record in the file
  GameRun run(options);
  EXPECT_EQ(run.Play(""), RuntimeError::kExitCode);
  EXPECT_FALSE(run.GameFile("VARNA.DAT"));
  EXPECT_EQ(run.PlayerFileBytes(), run.OriginalPlayerFileBytes());
}

TEST(GameStartup, ReadsTheCallersRecordAndSetsTheDoorsNameAndColours) {
  RunOptions options;
  options.players = {FixturePlayer{1, 2}, FixturePlayer{2, 6}, FixturePlayer{3, 11}};
  options.playerIndex = 2;
  options.playerName = "Vex";
  GameRun run(options);
  run.WriteLordFile("node1.dat", "BBSTYPE DOORSYS\r\nCOMPORT 1\r\nSTATFORE 4\r\nSTATBACK 6\r\n");
  bool checked = false;
  run.onWait = [&](GameRun& r) {
    if (checked) return;
    checked = true;
    EXPECT_EQ(r.game().PlayerIndex(), 2);
    EXPECT_EQ(r.game().GraphicsMode(), 3);
    EXPECT_EQ(r.game().PlayerName(), "Vex");
    EXPECT_EQ(r.game().playerRecord().ToBytes(), FixtureRecord(options.players[2], 2));
    EXPECT_EQ(r.game().LordDirectory(), r.LordDir().string());
    EXPECT_EQ(r.door().config().StatusForeground, 15);
    EXPECT_EQ(r.door().config().StatusBackground, 2);
    EXPECT_EQ(r.door().ProgramName(), "Varnholt");
  };
  run.Play("");
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace varn::game_test
