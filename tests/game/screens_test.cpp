// Every screen of whole runs, as the caller's terminal (libvterm, 24 rows like
// the console's window) renders the bytes sent, against the local console.
#include <gtest/gtest.h>

#include "game/game_harness.h"
#include "game/game_test_util.h"
#include "support/vterm_screen.h"

namespace varn::game_test {
namespace {

TEST(Screens, CallerAndConsoleAgreeAtEveryKeyWait) {
  struct Case {
    const char* name;
    std::uint8_t cls;
    int graphics;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"knight, ANSI picture",
       1,
       3,
       {'D', 'J', 'L', ' ', 'S', {'B', FirstDraw(6, 5)}, ' ', 'L', ' ', 'L', ' ', 'Q', 'Q'}},
      {"knight, character picture", 1, 2, {'D', 'J', 'R', ' ', 'Q', 'm', ' ', 'Q'}},
      {"magician", 2, 3, {'M', 'D', ' ', 'C', ' ', 'C', ' ', 'C', ' ', 'T',
                          ' ', 'Y', ' ', 'Y', ' ', 'N', ' ', 'Q', 'Q', ' '}},
      {"thief", 3, 3, {'T', 'P', ' ', 'L', ' ', 'D', ' ', 'H', ' ', 'P', ' ', 'Q', 'Q', ' '}},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.players = {FixturePlayer{c.cls, 6}};
    options.graphics = c.graphics;
    GameRun run(options);
    run.WriteLordFile("JOUST.ANS", test::ReadFileBytes(VARN_SOURCE_DIR "/demo/JOUST.ANS"));
    int waits = 0;
    run.onWait = [&](GameRun& r) {
      ++waits;
      test::VtermScreen screen(80, 24);
      screen.Feed(r.CallerBytesSoFar());
      const std::string diff = test::DiffAgainstConsole(screen, r.machine().console(), 24, false);
      EXPECT_EQ(diff, "") << c.name << ", key wait " << waits;
    };
    run.Play(c.keys);
    EXPECT_GE(waits, static_cast<int>(c.keys.size())) << c.name;
  }
}

}  // namespace
}  // namespace varn::game_test
