// The Death Knight Arena's games played to each ending, with the bytes the
// caller gets and PLAYER.DAT afterwards.
#include <gtest/gtest.h>

#include "game/game_harness.h"
#include "game/game_test_util.h"

namespace varn::game_test {
namespace {

RunOptions Knight(std::int16_t level, int graphics = 3) {
  RunOptions options;
  options.players = {FixturePlayer{3, 4}, FixturePlayer{1, level, 5000, 10, 3}};
  options.playerIndex = 1;
  options.graphics = graphics;
  return options;
}

std::string From(const std::string& bytes, const std::string& marker) {
  const auto at = bytes.find(marker);
  return at == std::string::npos ? std::string("<" + marker + " not sent>") : bytes.substr(at);
}

std::int32_t GoldOf(const std::string& file, int index) {
  return PlayerRecord::FromBytes(file.substr(static_cast<std::size_t>(index) * 236, 236)).Gold();
}

TEST(Joust, EachAimAndDrawPaysByLevelBand) {
  struct Case {
    char aim;
    int draw;
    std::int16_t level;
    std::int32_t gold;  // 0: lost
  };
  const Case cases[] = {
      {'R', 1, 2, 600}, {'R', 3, 7, 1000}, {'R', 2, 12, 2000}, {'R', 4, 2, 0},   {'R', 6, 9, 0},
      {'L', 4, 2, 700}, {'L', 6, 7, 1000}, {'L', 5, 9, 2000},  {'L', 1, 5, 0},   {'L', 3, 12, 0},
      {'r', 2, 4, 600}, {'l', 5, 1, 700},  {'R', 1, 0, -1},    {'L', 6, 13, -1},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::string("aim ") + c.aim + " draw " + std::to_string(c.draw) + " level " + std::to_string(c.level);
    GameRun run(Knight(c.level));
    EXPECT_EQ(run.Play({{'D'}, {'J', FirstDraw(6, c.draw)}, {'X'}, {c.aim}, {' '}, {'Q'}, {'Q'}}), 0) << name;
    const std::string& bytes = run.CallerBytes();
    const std::string echo = (c.aim == 'R' || c.aim == 'r') ? "Right" : "Left";
    // X at the prompt does nothing: the prompt is not written again.
    EXPECT_EQ(Count(bytes, "eft or "), 1u) << name;
    if (c.gold > 0) {
      EXPECT_EQ(From(bytes, "\x1b[1;32m" + echo)
                    .substr(0, 200)
                    .find("\x1b[1;32m" + echo + "\n\r\r\n  \x1b[0;32mYou did it!  Your award is " +
                          std::to_string(c.gold) + " gold coins!\n\r<MORE>\n\r"),
                0u)
          << name << "\n"
          << From(bytes, echo);
      EXPECT_EQ(GoldOf(run.PlayerFileBytes(), 1), 5000 + c.gold) << name;
      EXPECT_TRUE(run.game().visitState().joust.won) << name;
    } else if (c.gold == 0) {
      EXPECT_EQ(
          From(bytes, "\x1b[1;32m" + echo)
              .find("\x1b[1;32m" + echo +
                    "\n\r\r\n\r\n  \x1b[0;32mYour opponent hits you head on, and you fall to the "
                    "ground.\n\r  \x1b[35m\"Tough luck, maybe some other time.\"\n\r\x1b[32m<MORE>\n\r"),
          0u)
          << name << "\n"
          << From(bytes, echo);
      EXPECT_EQ(run.PlayerFileBytes(), run.OriginalPlayerFileBytes()) << name;
      EXPECT_FALSE(run.game().visitState().joust.won) << name;
    } else {
      // Level outside 1..12: no gold and no text; the lead-in stays without a line end.
      EXPECT_NE(bytes.find("Your award is<MORE>\n\r"), std::string::npos) << name << "\n"
                                                                          << From(bytes, echo);
      EXPECT_EQ(bytes.find("gold coins!"), std::string::npos) << name;
      EXPECT_EQ(run.PlayerFileBytes(), run.OriginalPlayerFileBytes()) << name;
    }
    EXPECT_TRUE(run.game().visitState().joust.played) << name;
  }
}

TEST(Joust, PictureByGraphicsMode) {
  struct Case {
    int graphics;
    bool file;
    std::string expect;  // between the separator line and the blank line before the clash text
  };
  const std::string separator = "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=\n\r";
  const std::string charPicture = std::string("    \x1b[1;37m   \x1b[30mO") + std::string(48, ' ') + " O\n\r";
  const Case cases[] = {
      {0, true, charPicture},
      {2, true, charPicture},
      {3, true, "\x1b[1;33mJOUST\x1b[0m\r\n"},
      {3, false, "File JOUST.ANS missing - please inform sysop\r\n"},
      {5, true, ""},
  };
  for (const Case& c : cases) {
    RunOptions options = Knight(5, c.graphics);
    options.joustPicture = c.file;
    GameRun run(options);
    run.Play({{'D'}, {'J'}, {'R'}, {' '}, {'Q'}, {'Q'}});
    const std::string bytes = run.CallerBytes();
    const auto start = bytes.find(separator, bytes.find("Jousting Competetion"));
    ASSERT_NE(start, std::string::npos) << c.graphics;
    const std::string after = bytes.substr(start + separator.size());
    const auto clash = after.find("\r\n  ");
    ASSERT_NE(clash, std::string::npos) << c.graphics;
    const std::string picture = after.substr(0, clash + 2);
    if (c.graphics <= 2) {
      EXPECT_EQ(picture.substr(0, c.expect.size()), c.expect) << "graphics " << c.graphics;
      EXPECT_EQ(Count(picture, "\n\r"), 4u) << "graphics " << c.graphics;
      EXPECT_NE(picture.find("\xC4\xC4\xC4"), std::string::npos);
    } else {
      EXPECT_NE(picture.find(c.expect), std::string::npos) << "graphics " << c.graphics << "\n" << picture;
      if (c.graphics == 5) {
        EXPECT_EQ(picture, "\r\n") << "graphics 5";
      }
    }
  }
}

TEST(SwordFighting, FirstBlockLoses) {
  GameRun run(Knight(5));
  EXPECT_EQ(run.Play({{'D'}, {'S'}, {'B'}, {' '}, {'S'}, {' '}, {'Q'}, {'Q'}}), 0);
  const std::string& bytes = run.CallerBytes();
  EXPECT_NE(bytes.find("\x1b[1;32mBlock\n\r\r\n\r\n  \x1b[0;32mGuir wasnt lunging!  Your open and he makes "
                       "the lunge!\n\r"),
            std::string::npos);
  EXPECT_NE(bytes.find("You have already sword fought for the day."), std::string::npos);
  EXPECT_TRUE(run.game().visitState().sword.played);
  EXPECT_FALSE(run.game().visitState().sword.won);
  EXPECT_EQ(run.PlayerFileBytes(), run.OriginalPlayerFileBytes());
}

TEST(SwordFighting, ExchangesUntilALungeGetsThrough) {
  // Exchange 1: Guir blocks the lunge (draw 1..3), then lunges (4..6); exchange 2:
  // the block holds; exchange 3: an X starts a new exchange; exchange 4: the
  // lunge gets through (draw 4..6 for blocking).
  const TimeOfDay blocks = TimeWhere([](RandomGenerator& r) { return r.RandomDraw(6) <= 3; });
  const TimeOfDay lunges = TimeWhere([](RandomGenerator& r) { return r.RandomDraw(6) >= 4; });
  GameRun run(Knight(5));
  // Each exchange reseeds twice with the clock as the key left it: the draw that
  // decides blocking is taken right after the key of the previous exchange.
  EXPECT_EQ(
      run.Play({{'D'}, {'S', blocks}, {'L'}, {' ', lunges}, {'B'}, {' '}, {'X'}, {'L'}, {' '}, {'Q'}, {'Q'}}),
      0);
  const std::string& bytes = run.CallerBytes();
  EXPECT_NE(bytes.find("Guir blocks your lunge with ease."), std::string::npos);
  EXPECT_NE(bytes.find("You block Guir's lunge!"), std::string::npos);
  // The X: a new prompt straight after the old one, on the same line.
  EXPECT_NE(bytes.find("unge:   Your Move "), std::string::npos);
  EXPECT_NE(bytes.find("Guir wasn't blocking! Knocking him to the ground"), std::string::npos);
  EXPECT_TRUE(run.game().visitState().sword.won);
  const std::string after = run.PlayerFileBytes();
  EXPECT_EQ(PlayerRecord::FromBytes(after.substr(236)).Gems(), 12);
  EXPECT_EQ(after.substr(0, 236 + 156), run.OriginalPlayerFileBytes().substr(0, 236 + 156));
  EXPECT_EQ(after.substr(236 + 158), run.OriginalPlayerFileBytes().substr(236 + 158));
}

}  // namespace
}  // namespace varn::game_test
