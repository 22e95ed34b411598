// Whole-file replacement on the Linux tree: the temporary file beside is made
// under a fresh name that nothing planted can stand in for, leftovers of runs
// that died are cleared by the next replacement, and a symbolic link at the
// file's name stays a link, its target replaced, as a write through it would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/host/posix_files.h"
#include "support/test_machine.h"

namespace varn::host {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceWhole, APlantedLinkAtATemporaryNameIsNeverWrittenThrough) {
  TempDir dir;
  PosixFileSystem files("/nowhere/varn");
  dir.Write("VARNA.DAT", "2058\r\n");
  dir.Write("victim", "keep me");
  // The name a replacement beside once took: <file>.new~<pid>.
  fs::create_symlink(dir / "victim", dir / ("VARNA.DAT.new~" + std::to_string(::getpid())));
  ASSERT_TRUE(files.ReplaceWhole((dir / "VARNA.DAT").string(), "2059\r\n"));
  EXPECT_EQ(dir.Read("VARNA.DAT"), "2059\r\n");
  EXPECT_EQ(dir.Read("victim"), "keep me");
}

TEST(ReplaceWhole, EachReplacementTakesAFreshNameAndLeavesNoneBehind) {
  TempDir dir;
  PosixFileSystem files("/nowhere/varn");
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(files.ReplaceWhole((dir / "VARN.DAT").string(), std::to_string(i)));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"VARN.DAT"});
  EXPECT_EQ(dir.Read("VARN.DAT"), "19");
}

TEST(ReplaceWhole, StaleTemporaryFilesOfTheSameFileAreRemovedFreshOnesKept) {
  TempDir dir;
  PosixFileSystem files("/nowhere/varn");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(3);
  struct Case {
    const char* name;
    bool stale;  // last written hours ago
    bool removed;
  };
  const Case cases[] = {
      {"VARN.DAT.new~12345", true, true},         // an older run's pid-named leftover
      {"VARN.DAT.new~Ab3xYz9Qr0", true, true},    // a crash's random-named leftover
      {"VARN.DAT.new~busyNode01", false, false},  // another node's, being written now
      {"VARNA.DAT.new~12345", true, false},       // another file's: its own replace clears it
      {"VARN.DATA", true, false},
  };
  for (const Case& c : cases) {
    dir.Write(c.name, "x");
    if (c.stale) fs::last_write_time(dir / c.name, old);
  }
  ASSERT_TRUE(files.ReplaceWhole((dir / "VARN.DAT").string(), "new"));
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(dir / c.name), c.removed) << c.name;

  // One look a run: a leftover that turns up later is the next run's to clear.
  dir.Write("VARN.DAT.new~lateCrash1", "x");
  fs::last_write_time(dir / "VARN.DAT.new~lateCrash1", old);
  ASSERT_TRUE(files.ReplaceWhole((dir / "VARN.DAT").string(), "newer"));
  EXPECT_TRUE(fs::exists(dir / "VARN.DAT.new~lateCrash1"));
  PosixFileSystem nextRun("/nowhere/varn");
  ASSERT_TRUE(nextRun.ReplaceWhole((dir / "VARN.DAT").string(), "newest"));
  EXPECT_FALSE(fs::exists(dir / "VARN.DAT.new~lateCrash1"));
}

TEST(ReplaceWhole, ALinkAtTheNameStaysAndItsTargetIsReplacedAsAWriteThroughItWould) {
  struct Case {
    const char* name;
    bool relative;
    bool dangling;
  };
  for (const Case& c : {Case{"absolute link", false, false}, Case{"relative link", true, false},
                        Case{"dangling link", false, true}}) {
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "game");
    if (!c.dangling) dir.Write("real/VARN.CFG", "old\r\n");
    fs::create_symlink(c.relative ? fs::path("../real/VARN.CFG") : dir / "real" / "VARN.CFG",
                       dir / "game" / "VARN.CFG");
    PosixFileSystem files("/nowhere/varn");
    ASSERT_TRUE(files.ReplaceWhole((dir / "game" / "VARN.CFG").string(), "new\r\n")) << c.name;
    EXPECT_TRUE(fs::is_symlink(dir / "game" / "VARN.CFG")) << c.name;
    EXPECT_EQ(dir.Read("real/VARN.CFG"), "new\r\n") << c.name;
    EXPECT_EQ(Names(dir / "game"), std::vector<std::string>{"VARN.CFG"}) << c.name;
    EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"VARN.CFG"}) << c.name;
    // A write in place (a visit marked at Quit) goes the same way.
    auto file = files.Open((dir / "game" / "VARN.CFG").string(), OpenMode::kReadWrite);
    ASSERT_TRUE(file) << c.name;
    ASSERT_TRUE(file->WriteAt(0, "N", 1)) << c.name;
    file.reset();
    EXPECT_TRUE(fs::is_symlink(dir / "game" / "VARN.CFG")) << c.name;
    EXPECT_EQ(dir.Read("real/VARN.CFG"), "New\r\n") << c.name;
  }
}

TEST(FileLocks, ARangeHeldByOneOpenFileIsBusyForAnotherUntilUnlockedOrClosed) {
  TempDir dir;
  PosixFileSystem files("/nowhere/varn");
  auto holder = files.Open((dir / "VARN.LCK").string(), OpenMode::kOpenOrCreate);
  auto other = files.Open((dir / "VARN.LCK").string(), OpenMode::kOpenOrCreate);
  ASSERT_TRUE(holder && other);
  EXPECT_EQ(dir.Read("VARN.LCK"), "");  // made empty, no data in it
  ASSERT_EQ(holder->Lock(5, 1, LockWait::kNoWait), LockResult::kHeld);
  EXPECT_EQ(other->Lock(5, 1, LockWait::kNoWait), LockResult::kBusy);
  EXPECT_EQ(other->Lock(6, 1, LockWait::kNoWait), LockResult::kHeld);
  // Another descriptor of the same file opened and closed in this program
  // does not let the holder's range go.
  files.Open((dir / "VARN.LCK").string(), OpenMode::kReadWrite).reset();
  EXPECT_EQ(other->Lock(5, 1, LockWait::kNoWait), LockResult::kBusy);
  holder->Unlock(5, 1);
  EXPECT_EQ(other->Lock(5, 1, LockWait::kNoWait), LockResult::kHeld);
  other.reset();
  EXPECT_EQ(holder->Lock(5, 2, LockWait::kNoWait), LockResult::kHeld);
}

}  // namespace
}  // namespace varn::host
