// The Mystical Tower's games played to each ending.
#include <gtest/gtest.h>

#include "game/game_harness.h"
#include "game/game_test_util.h"

namespace varn::game_test {
namespace {

RunOptions Magician() {
  RunOptions options;
  options.players = {FixturePlayer{2, 6, 800, 10, 4}};
  return options;
}

std::uint16_t Gems(const std::string& file) { return PlayerRecord::FromBytes(file.substr(0, 236)).Gems(); }

TEST(DancingFlames, WinOnTheFirstCastGivesThreeGems) {
  GameRun run(Magician());
  EXPECT_EQ(run.Play({{'M'}, {'D'}, {' ', FirstDraw(6, 2)}, {'C'}, {' '}, {'Q'}, {'Q'}}), 0);
  const std::string& bytes = run.CallerBytes();
  EXPECT_EQ(Count(bytes, "Attempt: "), 1u);
  EXPECT_NE(bytes.find("  Attempt: \x1b[1;32m1 \x1b[0;32mof \x1b[1;32m6\n\r"), std::string::npos);
  EXPECT_NE(
      bytes.find(
          "\x1b[1;32mWater spell\n\r\r\n  \x1b[0;32mThe water spell makes it's mark!  You put the fire\n\r"),
      std::string::npos);
  EXPECT_EQ(Gems(run.PlayerFileBytes()), 13);
  EXPECT_TRUE(run.game().visitState().flames.won);
}

TEST(DancingFlames, SixMissesEndTheGameAndTheMenuRefusesIt) {
  std::vector<Key> keys = {{'M'}, {'D'}, {' ', FirstDraw(6, 3)}};
  for (int attempt = 0; attempt < 6; ++attempt) {
    keys.push_back({'C'});
    keys.push_back({' '});
  }
  keys.insert(keys.end(), {{' '}, {'d'}, {' '}, {'Q'}, {'Q'}});
  GameRun run(Magician());
  EXPECT_EQ(run.Play(keys), 0);
  const std::string& bytes = run.CallerBytes();
  for (int attempt = 1; attempt <= 6; ++attempt) {
    EXPECT_EQ(Count(bytes, "Attempt: \x1b[1;32m" + std::to_string(attempt) + " "), 1u)
        << "attempt " << attempt;
  }
  EXPECT_EQ(Count(bytes, "The next wave begins."), 6u);
  EXPECT_NE(bytes.find("6 times and you could'nt hit"), std::string::npos);
  EXPECT_NE(bytes.find("You have already dodged the dancing flames."), std::string::npos);
  EXPECT_TRUE(run.game().visitState().flames.played);
  EXPECT_FALSE(run.game().visitState().flames.won);
  EXPECT_EQ(run.PlayerFileBytes(), run.OriginalPlayerFileBytes());
}

TEST(DancingFlames, OtherKeysRepeatTheCastPromptOnTheSameLine) {
  GameRun run(Magician());
  run.Play({{'M'}, {'D'}, {' ', FirstDraw(6, 1)}, {'X'}, {'X'}, {'X'}, {'c'}, {' '}, {'Q'}, {'Q'}});
  const std::string prompt = "  \x1b[0;32m[\x1b[1;37mC\x1b[0;32m]ast water spell?: ";
  const std::string again = "  [\x1b[1;37mC\x1b[0;32m]ast water spell?: ";
  EXPECT_NE(run.CallerBytes().find(prompt + again + again + again + "\x1b[1;32mWater spell"),
            std::string::npos)
      << run.CallerBytes().substr(run.CallerBytes().find("Attempt"), 400);
}

TEST(TowerLifting, EachEnding) {
  const TimeOfDay tenFeet = TimeWhere([](RandomGenerator& r) {
    r.RandomDraw(6);
    return r.RandomDraw(10) == 10;
  });
  const TimeOfDay topple =
      TimeWhere([](RandomGenerator& r) { return r.RandomDraw(6) <= 3 && r.RandomDraw(10) == 7; });
  const TimeOfDay steady =
      TimeWhere([](RandomGenerator& r) { return r.RandomDraw(6) >= 4 && r.RandomDraw(10) == 7; });
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool won;
    std::vector<std::string> shown, notShown;
  };
  const Case cases[] = {
      {"ten feet at once",
       {{'M'}, {'T'}, {' ', tenFeet}, {' '}, {'Q'}, {'Q'}},
       true,
       {"Finnaly, you lift it 10 feet off the ground!"},
       {"You begin concentrating"}},
      {"topples",
       {{'M'}, {'T'}, {' ', topple}, {' '}, {' '}, {'Q'}, {'Q'}},
       false,
       {"lift it by \x1b[1;32m7 \x1b[0;32mfeet!\n\r", "Watch out Saregen yells!"},
       {"Its not 10 feet yet."}},
      {"gives up",
       {{'M'}, {'T'}, {' ', steady}, {' '}, {'X'}, {'N'}, {' '}, {'Q'}, {'Q'}},
       false,
       {"Its not 10 feet yet.\n\r", "Try Again [\x1b[1;32mY/N\x1b[0;32m]   Try Again",
        "\x1b[1;32mNo\n\r\r\n\x1b[0;35m\"Well it was worth a good shot."},
       {"Watch out"}},
      {"tries again and makes it",
       {{'M'}, {'T'}, {' ', steady}, {' '}, {'Y', tenFeet}, {' '}, {'Q'}, {'Q'}},
       true,
       {"\x1b[1;32mYes\n\r", "Finnaly"},
       {"Watch out"}},
  };
  for (const Case& c : cases) {
    GameRun run(Magician());
    EXPECT_EQ(run.Play(c.keys), 0) << c.name;
    for (const auto& text : c.shown)
      EXPECT_NE(run.CallerBytes().find(text), std::string::npos) << c.name << ": " << text;
    for (const auto& text : c.notShown)
      EXPECT_EQ(run.CallerBytes().find(text), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(run.game().visitState().tower.won, c.won) << c.name;
    EXPECT_EQ(Gems(run.PlayerFileBytes()), c.won ? 14 : 10) << c.name;
    EXPECT_EQ(run.KeysLeft(), 0u) << c.name;
  }
}

TEST(TowerLifting, PictureIsSentAsCp437) {
  GameRun run(Magician());
  run.Play({{'M'}, {'T'}, {' ', FirstDraw(6, 1)}, {' '}, {' '}, {'Q'}, {'Q'}});
  EXPECT_NE(run.CallerBytes().find("   \x1b[0m\xDC  \xDC\xDC  \xDC\n\r"
                                   "   \x1b[47m\x1b[1;30m        \x1b[40m\x1b[0m\n\r"
                                   "    \x1b[47m\x1b[1;30m\xC4\xC2\xC4\xC1\xC2\xC4\x1b[40m\x1b[0m\n\r"),
            std::string::npos);
}

}  // namespace
}  // namespace varn::game_test
