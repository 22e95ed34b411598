// Thief's Heaven's games played to each ending, and the Dagger Toss's draw
// that goes on from wherever the run left the generator.
#include <gtest/gtest.h>

#include "game/game_harness.h"
#include "game/game_test_util.h"

namespace varn::game_test {
namespace {

RunOptions Thief(std::int16_t level) {
  RunOptions options;
  options.players = {FixturePlayer{1, 3}, FixturePlayer{2, 3}, FixturePlayer{3, level, 250, 10, 2}};
  options.playerIndex = 2;
  return options;
}

PlayerRecord RecordOf(const GameRun& run) {
  return PlayerRecord::FromBytes(run.PlayerFileBytes().substr(472, 236));
}

TEST(PickPocketing, EachSideAndDraw) {
  struct Case {
    char side;
    int draw;
    bool won;
    std::string advice;
  };
  const Case cases[] = {
      {'L', 1, false, "from my right"}, {'L', 3, false, "from my right"}, {'L', 4, true, ""},
      {'R', 6, false, "from my left"},  {'R', 4, false, "from my left"},  {'r', 2, true, ""},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(1, c.side) + " draw " + std::to_string(c.draw);
    GameRun run(Thief(5));
    EXPECT_EQ(run.Play({{'T'}, {'P'}, {' '}, {'Q'}, {c.side, FirstDraw(6, c.draw)}, {' '}, {'Q'}, {'Q'}}), 0)
        << name;
    const std::string& bytes = run.CallerBytes();
    const std::string echo = c.side == 'L' ? "Left" : "Right";
    EXPECT_EQ(Count(bytes, "]ight: "), 1u) << name << ": Q at the prompt wrote something";
    EXPECT_NE(bytes.find("\x1b[1;32m" + echo + "\n\r\r\n"), std::string::npos) << name;
    if (c.won) {
      EXPECT_NE(bytes.find("You succesfully grab the dagger"), std::string::npos) << name;
      EXPECT_EQ(RecordOf(run).Gems(), 14) << name;
    } else {
      EXPECT_NE(bytes.find("good enough.  Should of approached " + c.advice + "\n\r"), std::string::npos)
          << name;
      EXPECT_EQ(run.PlayerFileBytes(), run.OriginalPlayerFileBytes()) << name;
    }
    EXPECT_EQ(run.game().visitState().pick.won, c.won) << name;
  }
}

TEST(DaggerToss, BeforeAnyReseedTheDrawIsOne) {
  struct Case {
    char grip;
    std::int16_t level;
    std::string ring;
    std::string leadIn;
    std::int32_t gold;
  };
  const Case cases[] = {
      {'B', 5, "outer blue circle", "\"Umm.. good.  Heres", 500},
      {'H', 5, "inner yellow circle", "\"Well done.  Here is the", 1000},
      {'b', 2, "outer blue circle", "\"Umm.. good.  Heres", 100},
      {'h', 11, "inner yellow circle", "\"Well done.  Here is the", 2000},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(1, c.grip) + " level " + std::to_string(c.level);
    GameRun run(Thief(c.level));
    EXPECT_EQ(run.Play({{'T'}, {'D'}, {' '}, {'X'}, {c.grip}, {' '}, {'Q'}, {'Q'}}), 0) << name;
    const std::string& bytes = run.CallerBytes();
    EXPECT_NE(bytes.find("You hit the target in the " + c.ring + "!\n\r  \x1b[35m" + c.leadIn + " " +
                         std::to_string(c.gold) + " gold coins!\n\r\x1b[32m<MORE>"),
              std::string::npos)
        << name;
    EXPECT_EQ(RecordOf(run).Gold(), 250 + c.gold) << name;
    EXPECT_TRUE(run.game().visitState().dagger.won) << name;
  }
}

TEST(DaggerToss, GoesOnFromThePickPocketingDrawAndBothWinsEarnASkillUse) {
  // The pick's reseed, its draw (a win from the right needs 1..3), then the
  // toss's draw of 7 with no reseed: 6 is the Blade's dead center.
  const TimeOfDay time =
      TimeWhere([](RandomGenerator& r) { return r.RandomDraw(6) <= 3 && r.RandomDraw(7) == 6; });
  GameRun run(Thief(10));
  EXPECT_EQ(run.Play({{'T'},
                      {'P'},
                      {' '},
                      {'R', time},
                      {' '},
                      {'D'},
                      {' '},
                      {'B'},
                      {' '},
                      {'P'},
                      {' '},
                      {'Q'},
                      {'Q'},
                      {' '}}),
            0);
  const std::string& bytes = run.CallerBytes();
  EXPECT_NE(bytes.find(
                "dead center!\n\r  \x1b[35m\"Wow!  Very impressive.  Here is a much earned 4000 gold coins!"),
            std::string::npos);
  EXPECT_NE(bytes.find("You have already pick pocketed for one day."), std::string::npos);
  EXPECT_NE(bytes.find("Vena runs up from her complex"), std::string::npos);
  const PlayerRecord after = RecordOf(run);
  EXPECT_EQ(after.Gold(), 4250);
  EXPECT_EQ(after.Gems(), 14);
  EXPECT_EQ(after.SkillUses(PlayerRecord::kThievingUsesOffset), 3);
  EXPECT_EQ(after.SkillUses(PlayerRecord::kDeathKnightUsesOffset), 2);
  EXPECT_EQ(after.SkillUses(PlayerRecord::kMysticalUsesOffset), 2);
  PlayerRecord expected = PlayerRecord::FromBytes(FixtureRecord(Thief(10).players[2], 2));
  AddGold(expected, 4000);
  AddGems(expected, 4);
  AddSkillUse(expected, PlayerRecord::kThievingUsesOffset);
  EXPECT_EQ(run.PlayerFileBytes(), run.OriginalPlayerFileBytes().substr(0, 472) + expected.ToBytes());
}

TEST(DaggerToss, MissAndADeadCenterWithAFailedPickGiveNoSkillUse) {
  const TimeOfDay time =
      TimeWhere([](RandomGenerator& r) { return r.RandomDraw(6) >= 4 && r.RandomDraw(7) == 7; });
  GameRun run(Thief(10));
  // Pick from the right fails (4..6); the Handle with 7 is the dead center.
  EXPECT_EQ(run.Play({{'T'}, {'P'}, {' '}, {'R', time}, {' '}, {'D'}, {' '}, {'H'}, {' '}, {'Q'}, {'Q'}}), 0);
  EXPECT_NE(run.CallerBytes().find("dead center!"), std::string::npos);
  EXPECT_EQ(run.CallerBytes().find("Award!"), std::string::npos);
  EXPECT_EQ(RecordOf(run).SkillUses(PlayerRecord::kThievingUsesOffset), 2);

  const TimeOfDay missTime =
      TimeWhere([](RandomGenerator& r) { return r.RandomDraw(6) <= 3 && r.RandomDraw(7) == 7; });
  GameRun miss(Thief(10));
  EXPECT_EQ(
      miss.Play({{'T'}, {'P'}, {' '}, {'R', missTime}, {' '}, {'D'}, {' '}, {'B'}, {' '}, {'Q'}, {'Q'}}), 0);
  EXPECT_NE(miss.CallerBytes().find("You miss the target completly and it goes right through"),
            std::string::npos);
  EXPECT_FALSE(miss.game().visitState().dagger.won);
  EXPECT_TRUE(miss.game().visitState().dagger.played);
  EXPECT_EQ(RecordOf(miss).Gold(), 250);
  EXPECT_EQ(RecordOf(miss).Gems(), 14);
}

}  // namespace
}  // namespace varn::game_test
