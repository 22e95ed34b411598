// Whole-file replacement on the Linux tree: the temporary file beside is made
// under a fresh name that nothing planted can stand in for, leftovers of runs
// that died are cleared by the next replacement, and a symbolic link at the
// file's name stays a link, its target replaced, as a write through it would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/host/files/posix_files.h"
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

// The real system but for its random numbers: the first `zeros` draws are 0,
// every later one 1, so the first temporary name drawn is "<file>.new~" and
// ten 'A's, the next ten 'B's.
class DrawnNames : public Sys {
 public:
  explicit DrawnNames(int zeros) : zeros_(zeros) {}
  std::uint32_t Random() override { return draws_++ < zeros_ ? 0 : 1; }

 private:
  int zeros_;
  int draws_ = 0;
};

TEST(ReplaceWhole, WhatIsPlantedAtTheDrawnTemporaryNameIsNeverWrittenThrough) {
  struct Case {
    const char* what;
    void (*plant)(const TempDir&, const fs::path& at);
  };
  const Case cases[] = {
      {"a link to another file",
       [](const TempDir& dir, const fs::path& at) { fs::create_symlink(dir / "victim", at); }},
      {"a dangling link", [](const TempDir& dir, const fs::path& at) { fs::create_symlink(dir / "made", at); }},
      {"another node's temporary file, being written",
       [](const TempDir&, const fs::path& at) { test::WriteFileBytes(at, "keep me"); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DrawnNames sys(10);
    PosixFileSystem files("/nowhere/varn", sys);
    dir.Write("VARNA.DAT", "2058\r\n");
    dir.Write("victim", "keep me");
    const fs::path drawn = dir / "VARNA.DAT.new~AAAAAAAAAA";
    c.plant(dir, drawn);
    ASSERT_TRUE(files.ReplaceWhole((dir / "VARNA.DAT").string(), "2059\r\n")) << c.what;
    EXPECT_EQ(dir.Read("VARNA.DAT"), "2059\r\n") << c.what;
    EXPECT_EQ(dir.Read("victim"), "keep me") << c.what;
    EXPECT_FALSE(fs::exists(dir / "made")) << c.what << ": a file was made through the link";
    if (!fs::is_symlink(drawn)) {
      EXPECT_EQ(test::ReadFileBytes(drawn), "keep me") << c.what;
    }
    // The next name drawn took the replacement, and went with the rename.
    EXPECT_FALSE(fs::exists(dir / "VARNA.DAT.new~BBBBBBBBBB")) << c.what;
  }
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
  const auto now = fs::file_time_type::clock::now();
  const auto old = now - std::chrono::hours(3);
  // The age is the file system's: against the replaced file's time, which is now.
  struct Case {
    const char* name;
    int minutesAgo;  // last written
    bool removed;
  };
  const Case cases[] = {
      {"VARN.DAT.new~12345", 180, true},         // an older run's pid-named leftover
      {"VARN.DAT.new~Ab3xYz9Qr0", 180, true},    // a crash's random-named leftover
      {"VARN.DAT.new~busyNode01", 0, false},     // another node's, being written now
      {"VARN.DAT.new~halfAnHour", 30, false},    // not an hour old: a slow disk's, maybe
      {"VARN.DAT.new~anHourAgo1", 61, true},     // over an hour: a dead run's
      {"VARNA.DAT.new~12345", 180, false},       // another file's: its own replace clears it
      {"VARN.DATA", 180, false},
  };
  for (const Case& c : cases) {
    dir.Write(c.name, "x");
    if (c.minutesAgo > 0) fs::last_write_time(dir / c.name, now - std::chrono::minutes(c.minutesAgo));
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
