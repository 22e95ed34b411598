// The caller's PLAYER.DAT record as other programs share it during a run: an
// award goes into the record as it is in the file at that moment, whether
// LORD changed it in place or a tool put a new PLAYER.DAT in its place.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/game_harness.h"
#include "game/game_test_util.h"

namespace varn::game_test {
namespace {

constexpr std::size_t kAt = 472;  // the caller's record, number 2

RunOptions Thief() {
  RunOptions options;
  options.players = {FixturePlayer{1, 3}, FixturePlayer{2, 3}, FixturePlayer{3, 5, 250, 10, 2}};
  options.playerIndex = 2;
  return options;
}

TEST(SharedRecord, PickPocketingsGemsLandOnTheRecordAsItIsInTheFileNow) {
  struct Case {
    const char* name;
    bool byRename;  // a new file renamed over PLAYER.DAT; else changed in place
  };
  for (const Case& c : {Case{"LORD changes the record in place", false},
                        Case{"a tool puts a new PLAYER.DAT in its place", true}}) {
    GameRun run(Thief());
    const std::filesystem::path player = run.LordDir() / "PLAYER.DAT";
    std::string changed;
    bool done = false;
    run.onWait = [&](GameRun& r) {
      if (done) return;
      done = true;
      // While the caller is in the Training Grounds the record changes: gems
      // spent, gold won, another byte (the name's) rewritten.
      changed = r.PlayerFileBytes();
      PlayerRecord record = PlayerRecord::FromBytes(changed.substr(kAt, 236));
      record.SetGems(100);
      record.SetGold(7);
      record.data()[1] = 'Z';
      changed.replace(kAt, 236, record.ToBytes());
      changed[3] = 'Q';  // another player's record too
      if (c.byRename) {
        std::filesystem::create_hard_link(player, r.LordDir() / "OLD.DAT");
        test::WriteFileBytes(r.LordDir() / "NEW.DAT", changed);
        std::filesystem::rename(r.LordDir() / "NEW.DAT", player);
      } else {
        test::WriteFileBytes(player, changed);
      }
    };
    EXPECT_EQ(run.Play({{'T'}, {'P'}, {' '}, {'Q'}, {'L', FirstDraw(6, 4)}, {' '}, {'Q'}, {'Q'}}), 0) << c.name;
    ASSERT_NE(run.CallerBytes().find("You succesfully grab the dagger"), std::string::npos) << c.name;
    std::string expected = changed;
    PlayerRecord record = PlayerRecord::FromBytes(changed.substr(kAt, 236));
    record.SetGems(104);
    expected.replace(kAt, 236, record.ToBytes());
    EXPECT_EQ(run.PlayerFileBytes(), expected) << c.name;
    if (c.byRename) {
      EXPECT_EQ(test::ReadFileBytes(run.LordDir() / "OLD.DAT"), run.OriginalPlayerFileBytes()) << c.name;
    }
  }
}

}  // namespace
}  // namespace varn::game_test
