// The wait for a lock another node holds: tries on the machine's clock, the
// caller watched between them, given up at the bound with the range and the
// holder named.
#include "game/lock_wait.h"

#include <gtest/gtest.h>

#include "platform/machine/program_end.h"
#include "support/test_machine.h"

namespace varn {
namespace {

// A file whose range is busy for the first `busyTries` tries; the holder the
// system names for it.
class BusyFile : public File {
 public:
  BusyFile(int busyTries, std::int64_t holder) : busyTries_(busyTries), holder_(holder) {}
  std::size_t ReadAt(std::int64_t, void*, std::size_t) override { return 0; }
  bool WriteAt(std::int64_t, const void*, std::size_t) override { return false; }
  std::int64_t Size() override { return 0; }
  bool Sync() override { return true; }
  LockResult Lock(std::int64_t, std::int64_t, LockWait) override {
    ++tries;
    if (noLocks) return LockResult::kFailed;
    return tries > busyTries_ ? LockResult::kHeld : LockResult::kBusy;
  }
  std::int64_t LockHolder(std::int64_t, std::int64_t) override { return holder_; }
  int tries = 0;
  bool noLocks = false;

 private:
  int busyTries_;
  std::int64_t holder_;
};

TEST(LockWaiter, TriesUntilTheLockIsFreeOrTheBoundIsOver) {
  struct Case {
    const char* what;
    int busyTries;
    int boundMs;
    std::int64_t holder;
    int tries;              // Lock calls made
    std::int64_t waitedMs;  // the machine's clock moved by
    const char* error;      // "" when the lock is had
  };
  constexpr int kRetry = LockWaiter::kRetryMs;
  const Case cases[] = {
      {"free at once", 0, 30000, 0, 1, 0, ""},
      {"free at the third try", 2, 30000, 0, 3, 2 * kRetry, ""},
      {"free at the last try within the bound", 20, 1000, 0, 21, 1000, ""},
      {"free one try too late", 21, 1000, 4321, 21, 1000,
       "VARN.LCK: bytes 10 to 14 still locked after 1.0 s, held by process 4321"},
      {"never free, the default bound", 1 << 30, LockWaiter::kDefaultBoundMs, -1, 601, 30000,
       "VARN.LCK: bytes 10 to 14 still locked after 30.0 s, held by another open file of it (the system does "
       "not "
       "say whose)"},
      {"no waiting at all", 5, 0, 77, 1, 0,
       "VARN.LCK: bytes 10 to 14 still locked after 0.0 s, held by process 77"},
      {"let go between the last try and the question", 1 << 30, 100, 0, 3, 100,
       "VARN.LCK: bytes 10 to 14 still locked after 0.1 s, held by another holder that has just let go"},
  };
  for (const Case& c : cases) {
    test::TestMachine m;
    int watched = 0;
    LockWaiter waiter(*m, [&] { ++watched; });
    waiter.SetBoundMs(c.boundMs);
    BusyFile file(c.busyTries, c.holder);
    const std::int64_t start = m.clock->MonotonicMs();
    std::string error;
    try {
      EXPECT_EQ(waiter.Take(file, "VARN.LCK", 10, 5), LockResult::kHeld) << c.what;
    } catch (const RuntimeError& e) {
      error = e.File() + ": " + e.Failure();
    }
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(file.tries, c.tries) << c.what;
    EXPECT_EQ(m.clock->MonotonicMs() - start, c.waitedMs) << c.what;
    // The caller is looked at before every sleep between two tries.
    EXPECT_EQ(watched, c.tries - 1) << c.what;
  }
}

TEST(LockWaiter, AFileSystemWithoutLocksIsNotWaitedFor) {
  test::TestMachine m;
  LockWaiter waiter(*m);
  BusyFile file(0, 0);
  file.noLocks = true;
  EXPECT_EQ(waiter.Take(file, "PLAYER.DAT", 0, 236), LockResult::kFailed);
  EXPECT_EQ(file.tries, 1);
  EXPECT_EQ(m.clock->MonotonicMs(), 0);
}

TEST(LockWaiter, ACallerWhoHasGoneEndsTheWaitAtTheNextLook) {
  // The watch is the door's carrier test: it ends the program.
  test::TestMachine m;
  int looks = 0;
  LockWaiter waiter(*m, [&] {
    if (++looks == 3) EndProgram(0);
  });
  BusyFile file(1 << 30, 99);
  EXPECT_THROW(waiter.Take(file, "PLAYER.DAT", 0, 236), ProgramEnd);
  EXPECT_EQ(file.tries, 3);
  EXPECT_EQ(m.clock->MonotonicMs(), 2 * LockWaiter::kRetryMs);
}

TEST(LockWaiter, RangesAreNamedAsMessagesShowThem) {
  EXPECT_EQ(LockWaiter::RangeText(150, 1), "byte 150");
  EXPECT_EQ(LockWaiter::RangeText(472, 236), "bytes 472 to 707");
}

}  // namespace
}  // namespace varn
