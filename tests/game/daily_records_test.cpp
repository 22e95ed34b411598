// The once-a-day rule across runs and nodes: VARNA.DAT's stamp, VARN.DAT's
// flags, the player turned away, the Quit that keeps other nodes' marks, and a
// hang-up that keeps saved awards but leaves no mark.
#include <gtest/gtest.h>

#include "game/game_harness.h"
#include "game/game_test_util.h"

namespace varn::game_test {
namespace {

std::string VisitFile(const std::string& directory, std::initializer_list<int> visited) {
  VisitRecord record;
  record.directory = directory;
  for (int i : visited) record.VisitedToday[static_cast<std::size_t>(i)] = 1;
  return record.Encode();
}

std::string CwdText(const GameRun& run) { return run.LordDir().string() + "\\"; }

RunOptions PlayerAt(int index, std::uint8_t cls = 1) {
  RunOptions options;
  options.players.assign(static_cast<std::size_t>(index) + 2, FixturePlayer{cls, 5});
  options.playerIndex = index;
  return options;
}

TEST(DailyReset, StampCases) {
  struct Case {
    const char* name;
    std::optional<std::string> stamp;  // VARNA.DAT before; nullopt: missing
    Date date;
    bool reset;
  };
  const Case cases[] = {
      {"first run on a fresh installation", std::nullopt, {2026, 12, 21}, true},
      {"same stamp from 22 November", "2059\r\n", {2026, 12, 21}, false},
      {"yesterday", "2058\r\n", {2026, 12, 21}, true},
      {"a leading space counts as another day", " 2059\r\n", {2026, 12, 21}, true},
      {"an empty file", "", {2026, 12, 21}, true},
      {"only the first line counts", "2059\r\n2058\r\n", {2026, 12, 21}, false},
  };
  for (const Case& c : cases) {
    RunOptions options = PlayerAt(5);
    options.date = c.date;
    GameRun run(options);
    const std::string oldFlags = VisitFile("X:\\OLD\\", {5, 9});
    if (c.stamp) {
      run.WriteGameFile("VARNA.DAT", *c.stamp);
      run.WriteGameFile("VARN.DAT", oldFlags);
    }
    const int code = run.Play("Q");
    EXPECT_EQ(code, 0) << c.name;
    if (c.reset) {
      EXPECT_EQ(run.GameFile("VARNA.DAT"), "2059\r\n") << c.name;
      EXPECT_EQ(run.GameFile("VARN.DAT"), VisitFile(CwdText(run), {5})) << c.name;
      EXPECT_NE(run.CallerBytes().find("Training Grounds"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(run.GameFile("VARNA.DAT"), *c.stamp) << c.name;
      EXPECT_EQ(run.GameFile("VARN.DAT"), oldFlags) << c.name;
      EXPECT_NE(run.CallerBytes().find("Entering the field"), std::string::npos) << c.name;
    }
  }
}

TEST(DailyReset, AFreshDayWithoutAQuitLeavesAllFlagsClear) {
  GameRun run(PlayerAt(3));
  EXPECT_EQ(run.Play("D"), 0);  // hangs up in the arena
  EXPECT_EQ(run.GameFile("VARNA.DAT"), "2059\r\n");
  EXPECT_EQ(run.GameFile("VARN.DAT"), VisitFile(CwdText(run), {}));
}

TEST(EntranceCheck, PlayerWhoQuitTodayIsTurnedAwayAndNothingIsWritten) {
  GameRun run(PlayerAt(5));
  run.WriteGameFile("VARNA.DAT", "2059\r\n");
  const std::string flags = VisitFile("C:\\LORD\\", {5});
  run.WriteGameFile("VARN.DAT", flags);
  EXPECT_EQ(run.Play(" "), 0);
  EXPECT_EQ(run.CallerBytes().substr(run.CallerBytes().rfind("\x1b[2J")),
            "\x1b[2J  \x1b[1;32mEntering the field\n\r"
            "  \x1b[0;32m=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=\n\r"
            "    You are about to enter the field, but Vegen stops you. \n\r"
            "    \x1b[35m\"I am sorry, but we must allow time for other warriors to\n\r"
            "    train.  Return tommorow.\n\r"
            "\x1b[32m<MORE>\n\r"
            "\x1b[6;1f      \r\n");
  EXPECT_EQ(run.GameFile("VARN.DAT"), flags);
  EXPECT_EQ(run.GameFile("VARNA.DAT"), "2059\r\n");
  EXPECT_EQ(run.PlayerFileBytes(), run.OriginalPlayerFileBytes());
  EXPECT_EQ(run.KeysLeft(), 0u);
}

TEST(EntranceCheck, PlayerBeyondTheFlagTableIsTurnedAway) {
  GameRun run(PlayerAt(150));
  EXPECT_EQ(run.Play(" "), 0);
  EXPECT_NE(run.CallerBytes().find("Entering the field"), std::string::npos);
  EXPECT_EQ(run.GameFile("VARN.DAT"), VisitFile(CwdText(run), {}));
  EXPECT_EQ(run.PlayerFileBytes(), run.OriginalPlayerFileBytes());
}

TEST(QuitTrainingGrounds, KeepsQuitsMadeOnOtherNodesMeanwhile) {
  GameRun run(PlayerAt(4));
  run.WriteGameFile("VARNA.DAT", "2059\r\n");
  run.WriteGameFile("VARN.DAT", VisitFile("C:\\LORD\\", {1}));
  bool once = false;
  run.onWait = [&](GameRun& r) {
    if (once) return;
    once = true;  // another node's player 7 quits while this one is in the menu
    r.WriteGameFile("VARN.DAT", VisitFile("C:\\LORD\\", {1, 7}));
  };
  EXPECT_EQ(run.Play("Q"), 0);
  EXPECT_EQ(run.GameFile("VARN.DAT"), VisitFile(CwdText(run), {1, 4, 7}));
}

TEST(QuitTrainingGrounds, VisitFileDeletedDuringTheDayIsWrittenAgainWithThisPlayerOnly) {
  GameRun run(PlayerAt(2));
  run.WriteGameFile("VARNA.DAT", "2059\r\n");
  run.WriteGameFile("VARN.DAT", VisitFile("C:\\LORD\\", {1}));
  run.onWait = [](GameRun& r) { r.RemoveGameFile("VARN.DAT"); };
  EXPECT_EQ(run.Play("Q"), 0);
  EXPECT_EQ(run.GameFile("VARN.DAT"), VisitFile(CwdText(run), {2}));
  // The next entrant that day is turned away.
  EXPECT_EQ(run.Play(" "), 0);
  EXPECT_NE(run.CallerBytes().find("Return tommorow."), std::string::npos);
}

TEST(QuitTrainingGrounds, BothGamesOfTheArenaWonRaiseItsSkillUsesByOne) {
  const TimeOfDay right = FirstDraw(6, 1);    // the Joust aimed right wins
  const TimeOfDay through = FirstDraw(6, 5);  // Guir is not blocking: the first lunge gets through
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool award;
  };
  const Case cases[] = {
      {"both won",
       {{'D'}, {'J', right}, {'R'}, {' '}, {'S', through}, {'L'}, {' '}, {'Q'}, {'Q'}, {' '}},
       true},
      {"sword lost", {{'D'}, {'J', right}, {'R'}, {' '}, {'S'}, {'B'}, {' '}, {'Q'}, {'Q'}}, false},
      {"joust lost", {{'D'}, {'J', right}, {'L'}, {' '}, {'S', through}, {'L'}, {' '}, {'Q'}, {'Q'}}, false},
  };
  for (const Case& c : cases) {
    RunOptions options = PlayerAt(0);
    options.players[0].skillUses = 6;
    GameRun run(options);
    EXPECT_EQ(run.Play(c.keys), 0) << c.name;
    const PlayerRecord after = PlayerRecord::FromBytes(run.PlayerFileBytes().substr(0, 236));
    EXPECT_EQ(after.SkillUses(PlayerRecord::kDeathKnightUsesOffset), c.award ? 7 : 6) << c.name;
    EXPECT_EQ(Count(run.CallerBytes(), "Award!"), c.award ? 1u : 0u) << c.name;
    EXPECT_EQ(run.KeysLeft(), 0u) << c.name;
    EXPECT_EQ(run.GameFile("VARN.DAT"), VisitFile(CwdText(run), {0})) << c.name;
    EXPECT_EQ(run.PlayerFileBytes().substr(236), run.OriginalPlayerFileBytes().substr(236)) << c.name;
  }
}

TEST(QuitTrainingGrounds, SkillUsesAtTheirLargestStayThere) {
  RunOptions options;
  options.players = {FixturePlayer{2, 7, 100, 65534, 127}};
  GameRun run(options);
  const TimeOfDay win = TimeWhere([](RandomGenerator& r) { return r.RandomDraw(6) <= 2; });
  const TimeOfDay tenFeet = TimeWhere([](RandomGenerator& r) {
    r.RandomDraw(6);
    return r.RandomDraw(10) == 10;
  });
  EXPECT_EQ(
      run.Play({{'M'}, {'D'}, {' ', win}, {'C'}, {' '}, {'T'}, {' ', tenFeet}, {' '}, {'Q'}, {'Q'}, {' '}}),
      0);
  const PlayerRecord after = PlayerRecord::FromBytes(run.PlayerFileBytes());
  EXPECT_EQ(after.SkillUses(PlayerRecord::kMysticalUsesOffset), 127);
  EXPECT_EQ(after.Gems(), 65535);
  PlayerRecord expected = PlayerRecord::FromBytes(run.OriginalPlayerFileBytes());
  expected.SetGems(65535);
  EXPECT_EQ(after.ToBytes(), expected.ToBytes());
  EXPECT_NE(run.CallerBytes().find("Your Mystical uses has increased by one."), std::string::npos);
}

TEST(CarrierLoss, MidGameKeepsSavedAwardsAndLeavesNoMark) {
  GameRun run(PlayerAt(1));
  run.WriteGameFile("VARNA.DAT", "2059\r\n");
  run.WriteGameFile("VARN.DAT", VisitFile("C:\\LORD\\", {}));
  // The Joust is won; the caller hangs up at its <MORE>.
  EXPECT_EQ(run.Play({{'D'}, {'J', FirstDraw(6, 2)}, {'R'}}), 0);
  EXPECT_EQ(PlayerRecord::FromBytes(run.PlayerFileBytes().substr(236, 236)).Gold(), 1000 + 1000);
  EXPECT_EQ(run.GameFile("VARN.DAT"), VisitFile("C:\\LORD\\", {}));
  EXPECT_NE(run.ScreenText().find("Carrier Dropped, returning to BBS."), std::string::npos)
      << run.ScreenText();
  // Admitted again the same day.
  EXPECT_EQ(run.Play("Q"), 0);
  EXPECT_NE(run.CallerBytes().find("Training Grounds"), std::string::npos);
}

}  // namespace
}  // namespace varn::game_test
