// The daily records and the caller's record shared by several nodes, on the
// real file system under faults: a daily reset cut short at any step is done
// again by the next run; a player already on the field on another node is
// turned away; a visit that could not be marked lets no one play.
#include <gtest/gtest.h>

#include <filesystem>

#include "faults/fault_sys.h"
#include "faults/game_session.h"
#include "game/player_record.h"
#include "game/visit_record.h"
#include "platform/host/files/posix_files.h"

namespace varn::faults {
namespace {

namespace fs = std::filesystem;

// Joust, a sword fight (two gems won), back and quit, as the fault table plays.
constexpr std::string_view kKeys = "DJR\rSL\rL\rL\rB\rL\rL\rQQ\r\r\r";
constexpr Date kToday{2026, 12, 21};
constexpr int kOtherPlayer = 0;

std::string StampFile(std::uint32_t stamp) { return std::to_string(stamp) + "\r\n"; }

std::string Flags(std::initializer_list<int> marked) {
  VisitRecord record;
  record.directory = "C:\\LORD\\";
  for (int i : marked) record.VisitedToday[static_cast<std::size_t>(i)] = VisitRecord::kVisited;
  return record.Encode();
}

Fault On(Call call, std::string file, int nth, int error) {
  return Fault{call, std::move(file), -1, nth, false, Effect::kError, error, 1};
}

TEST(DailyResetUnderFaults, CutShortAtAnyStepTheNextRunStillResets) {
  // Each fault stops the reset where it strikes, leaving the files as a run
  // killed at that moment would; the run reports it as a run-time error.
  struct Case {
    const char* step;
    Fault fault;
    const char* file;  // the file the run-time error names
  };
  const Case cases[] = {
      {"the new flags' write", On(Call::kWrite, "VARN.DAT*", 1, ENOSPC), "VARN.DAT"},
      {"the new flags' fsync", On(Call::kFsync, "VARN.DAT*", 1, EIO), "VARN.DAT"},
      {"the new flags' rename", On(Call::kRename, "VARN.DAT", 1, EIO), "VARN.DAT"},
      {"the new stamp's write", On(Call::kWrite, "VARNA.DAT*", 1, ENOSPC), "VARNA.DAT"},
      {"the new stamp's fsync", On(Call::kFsync, "VARNA.DAT*", 1, EIO), "VARNA.DAT"},
      {"the new stamp's rename", On(Call::kRename, "VARNA.DAT", 1, EIO), "VARNA.DAT"},
  };
  for (const Case& c : cases) {
    GameSession session;
    // Yesterday the caller and another player quit.
    test::WriteFileBytes(session.GameDir() / kDayFileName, StampFile(DayStamp(kToday) - 1));
    test::WriteFileBytes(session.GameDir() / kVisitFileName, Flags({GameSession::kCaller, kOtherPlayer}));
    const SessionResult failed = session.Run(std::string(kKeys), {c.fault});
    EXPECT_EQ(failed.exitCode, RuntimeError::kExitCode) << c.step;
    EXPECT_NE(failed.runtimeError.find(c.file), std::string::npos) << c.step << ": " << failed.runtimeError;
    EXPECT_EQ(failed.callerBytes.find("Death Knight Arena"), std::string::npos) << c.step;
    EXPECT_TRUE(session.sys().Fired()) << c.step;

    const SessionResult next = session.Run(std::string(kKeys), {});
    EXPECT_EQ(next.exitCode, 0) << c.step;
    EXPECT_TRUE(next.runtimeError.empty()) << c.step << ": " << next.runtimeError;
    EXPECT_NE(next.callerBytes.find("Death Knight Arena"), std::string::npos)
        << c.step << ": yesterday's player was kept out";
    EXPECT_EQ(session.Read(session.GameDir() / kDayFileName), StampFile(DayStamp(kToday))) << c.step;
    const auto flags = VisitRecord::Decode(session.Read(session.GameDir() / kVisitFileName));
    ASSERT_TRUE(flags) << c.step;
    EXPECT_TRUE(flags->Visited(GameSession::kCaller)) << c.step;
    EXPECT_FALSE(flags->Visited(kOtherPlayer)) << c.step << ": yesterday's flag survived the reset";
  }
}

// Another node's hold on a player's byte of VARN.LCK, as that node's run keeps it.
class OtherNode {
 public:
  explicit OtherNode(const GameSession& session) : files_((session.GameDir() / "varn").string()) {
    file_ = files_.Open((session.GameDir() / kLockFileName).string(), OpenMode::kOpenOrCreate);
  }
  LockResult Hold(int player) { return file_->Lock(player, 1, LockWait::kNoWait); }
  void Leave() { file_.reset(); }

 private:
  host::PosixFileSystem files_;
  std::unique_ptr<File> file_;
};

TEST(SessionLock, SamePlayerOnAnotherNodeIsTurnedAwayAndNothingIsWritten) {
  GameSession session;
  session.ResetDoneToday();
  const std::string visitsBefore = session.Read(session.GameDir() / kVisitFileName);
  OtherNode other(session);
  ASSERT_EQ(other.Hold(GameSession::kCaller), LockResult::kHeld);
  // Another player's byte held elsewhere keeps no one else out.
  OtherNode third(session);
  ASSERT_EQ(third.Hold(kOtherPlayer), LockResult::kHeld);

  const SessionResult second = session.Run(std::string(kKeys), {});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_TRUE(second.runtimeError.empty()) << second.runtimeError;
  EXPECT_NE(second.callerBytes.find("Entering the field"), std::string::npos);
  EXPECT_NE(second.callerBytes.find("You are out on the field already"), std::string::npos);
  EXPECT_EQ(second.callerBytes.find("Death Knight Arena"), std::string::npos);
  EXPECT_EQ(session.Read(session.LordDir() / "PLAYER.DAT"), session.OriginalPlayers());
  EXPECT_EQ(session.Read(session.GameDir() / kVisitFileName), visitsBefore);

  // The other node ends (or dies): its hold goes with it.
  other.Leave();
  const SessionResult later = session.Run(std::string(kKeys), {});
  EXPECT_EQ(later.exitCode, 0);
  EXPECT_NE(later.callerBytes.find("Death Knight Arena"), std::string::npos);
  EXPECT_EQ(later.callerBytes.find("You are out on the field already"), std::string::npos);
  const auto flags = VisitRecord::Decode(session.Read(session.GameDir() / kVisitFileName));
  ASSERT_TRUE(flags);
  EXPECT_TRUE(flags->Visited(GameSession::kCaller));
}

TEST(SessionLock, HeldForTheWholeRunWhateverElseTheRunOpensAndCloses) {
  // The run opens and closes VARN.DAT, VARNA.DAT and PLAYER.DAT many times;
  // at each key wait the caller's byte must still be taken.
  GameSession session;
  session.ResetDoneToday();
  int waits = 0, free = 0;
  session.onKeyWait = [&] {
    ++waits;
    OtherNode probe(session);
    if (probe.Hold(GameSession::kCaller) != LockResult::kBusy) ++free;
  };
  const SessionResult r = session.Run(std::string(kKeys), {});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_GT(waits, 3);
  EXPECT_EQ(free, 0) << "the player's byte was free at " << free << " of " << waits << " key waits";
}

TEST(VisitMarking, AVisitThatCannotBeMarkedEndsTheRunBeforeTheGroundsAndPaysNothing) {
  struct Case {
    const char* name;
    void (*prepare)(const GameSession&);
    std::vector<Fault> faults;
    const char* file;
  };
  const Case cases[] = {
      {"a directory at VARN.DAT's name",
       [](const GameSession& s) {
         fs::remove(s.GameDir() / kVisitFileName);
         fs::create_directory(s.GameDir() / kVisitFileName);
       },
       {},
       "VARN.DAT"},
      // The entrance check reads VARN.DAT through an open for writing; refused,
      // it reads it read-only (the second open) and tests for writing again.
      {"VARN.DAT on a read-only file system",
       [](const GameSession&) {},
       {On(Call::kOpen, "VARN.DAT", 1, EROFS), On(Call::kOpen, "VARN.DAT", 3, EROFS)},
       "VARN.DAT"},
      {"VARN.DAT gone and the directory refusing a new one",
       [](const GameSession& s) { fs::remove(s.GameDir() / kVisitFileName); },
       {On(Call::kOpen, "VARN.DAT.new*", 1, EACCES)},
       "VARN.DAT"},
      {"the lock file cannot be made",
       [](const GameSession&) {},
       {On(Call::kOpen, "VARN.LCK", 1, EROFS)},
       "VARN.LCK"},
  };
  for (const Case& c : cases) {
    GameSession session;
    session.ResetDoneToday();
    c.prepare(session);
    const SessionResult r = session.Run(std::string(kKeys), c.faults);
    EXPECT_EQ(r.exitCode, RuntimeError::kExitCode) << c.name;
    EXPECT_NE(r.runtimeError.find(c.file), std::string::npos) << c.name << ": " << r.runtimeError;
    EXPECT_EQ(r.callerBytes.find("Training Grounds"), std::string::npos)
        << c.name << ": the grounds were shown";
    EXPECT_EQ(session.Read(session.LordDir() / "PLAYER.DAT"), session.OriginalPlayers()) << c.name;
  }
}

}  // namespace
}  // namespace varn::faults

namespace varn::faults {
namespace {

// Today's reset done, and another player marked earlier today: the marks a
// failure must never wipe.
void TodayWithAnotherMark(GameSession& session) {
  session.ResetDoneToday();
  test::WriteFileBytes(session.GameDir() / kVisitFileName, Flags({kOtherPlayer}));
}

TEST(CouldNotRead, AFileThereThatCannotBeOpenedOrReadIsARunTimeErrorAndNoFileIsRewritten) {
  // Opens of VARN.DAT itself: 1 at the entrance check, 2 at Quit. Reads
  // (pread) of VARN.DAT: 1 at the entrance, 2 at Quit. Of PLAYER.DAT: 1 the
  // load, 2 the award's read again, 3 the bytes the award's write covers.
  struct Case {
    const char* where;
    std::vector<Fault> faults;
    const char* file;    // the run-time error names it
    const char* reason;  // and says why
    bool played;         // the Training Grounds were shown before the end
  };
  const Case cases[] = {
      {"VARN.DAT at Quit: I/O error", {On(Call::kOpen, "VARN.DAT", 2, EIO)}, "VARN.DAT", "Input/output error", true},
      {"VARN.DAT at Quit: no descriptors (process)", {On(Call::kOpen, "VARN.DAT", 2, EMFILE)}, "VARN.DAT",
       "Too many open files", true},
      {"VARN.DAT at Quit: no descriptors (system)", {On(Call::kOpen, "VARN.DAT", 2, ENFILE)}, "VARN.DAT",
       "Too many open files in system", true},
      {"VARN.DAT at Quit: refused", {On(Call::kOpen, "VARN.DAT", 2, EACCES)}, "VARN.DAT", "Permission denied",
       true},
      {"VARN.DAT at Quit: no memory", {On(Call::kOpen, "VARN.DAT", 2, ENOMEM)}, "VARN.DAT",
       "Cannot allocate memory", true},
      {"VARN.DAT at Quit: made read-only", {On(Call::kOpen, "VARN.DAT", 2, EROFS)}, "VARN.DAT",
       "Read-only file system", true},
      {"VARN.DAT at Quit: read error", {On(Call::kPread, "VARN.DAT", 2, EIO)}, "VARN.DAT", "Input/output error",
       true},
      {"VARN.DAT at the entrance: read error", {On(Call::kPread, "VARN.DAT", 1, EIO)}, "VARN.DAT",
       "Input/output error", false},
      {"VARNA.DAT: read error", {On(Call::kPread, "VARNA.DAT", 1, EIO)}, "VARNA.DAT", "Input/output error", false},
      {"VARNA.DAT: refused", {On(Call::kOpen, "VARNA.DAT", 1, EACCES)}, "VARNA.DAT", "Permission denied", false},
      {"PLAYER.DAT: the load's read", {On(Call::kPread, "PLAYER.DAT", 1, EIO)}, "PLAYER.DAT", "Input/output error",
       false},
      {"PLAYER.DAT: the start's open, no descriptor left", {On(Call::kOpen, "PLAYER.DAT", 1, EMFILE)},
       "PLAYER.DAT", "Too many open files", false},
      {"PLAYER.DAT: the award's read again", {On(Call::kPread, "PLAYER.DAT", 2, EIO)}, "PLAYER.DAT",
       "Input/output error", true},
      {"PLAYER.DAT: the old bytes under the award", {On(Call::kPread, "PLAYER.DAT", 3, EIO)}, "PLAYER.DAT",
       "write failed", true},
  };
  for (const Case& c : cases) {
    GameSession session;
    TodayWithAnotherMark(session);
    const std::string stamp = session.Read(session.GameDir() / kDayFileName);
    const std::string visits = session.Read(session.GameDir() / kVisitFileName);
    const SessionResult r = session.Run(std::string(kKeys), c.faults);
    EXPECT_TRUE(session.sys().Fired()) << c.where;
    EXPECT_EQ(r.exitCode, RuntimeError::kExitCode) << c.where << ": " << r.runtimeError;
    // The file as the game names it: its name, or its path (PLAYER.DAT's at the start).
    const std::string named = r.runtimeError.substr(0, r.runtimeError.find(": "));
    EXPECT_EQ(BaseName(named), c.file) << c.where << ": " << r.runtimeError;
    EXPECT_NE(r.runtimeError.find(c.reason), std::string::npos) << c.where << ": " << r.runtimeError;
    EXPECT_EQ(r.callerBytes.find("Death Knight Arena") != std::string::npos, c.played) << c.where;
    EXPECT_EQ(session.Read(session.GameDir() / kDayFileName), stamp) << c.where;
    EXPECT_EQ(session.Read(session.GameDir() / kVisitFileName), visits) << c.where << ": the marks were rewritten";
    for (const auto& entry : fs::directory_iterator(session.GameDir()))
      EXPECT_EQ(entry.path().filename().string().find(".new~"), std::string::npos) << c.where;
  }
}

TEST(CouldNotRead, AnAwardThatCannotBeSavedIsSaidSoInTheLog) {
  GameSession session;
  TodayWithAnotherMark(session);
  const SessionResult r = session.Run(std::string(kKeys), {On(Call::kPread, "PLAYER.DAT", 2, EIO)});
  EXPECT_EQ(r.exitCode, RuntimeError::kExitCode);
  EXPECT_NE(r.localLines.find("PLAYER.DAT: record 2: award of 2 gems not saved"), std::string::npos)
      << r.localLines;
  EXPECT_EQ(session.Read(session.LordDir() / "PLAYER.DAT"), session.OriginalPlayers());
}

TEST(QuitMark, AHardLinkAtTheVisitFileIsNotWrittenThrough) {
  // The mark replaces the file: the link's other name keeps the old bytes,
  // VARN.DAT gets the mark and keeps the other player's.
  GameSession session;
  TodayWithAnotherMark(session);
  const std::string before = session.Read(session.GameDir() / kVisitFileName);
  const fs::path other = session.root().path() / "elsewhere.dat";
  fs::create_hard_link(session.GameDir() / kVisitFileName, other);
  const SessionResult r = session.Run(std::string(kKeys), {});
  EXPECT_EQ(r.exitCode, 0) << r.runtimeError;
  EXPECT_EQ(session.Read(other), before);
  const auto flags = VisitRecord::Decode(session.Read(session.GameDir() / kVisitFileName));
  ASSERT_TRUE(flags);
  EXPECT_TRUE(flags->Visited(GameSession::kCaller));
  EXPECT_TRUE(flags->Visited(kOtherPlayer));
  EXPECT_EQ(fs::hard_link_count(session.GameDir() / kVisitFileName), 1u);
}

TEST(CouldNotRead, AVisitFileSpeltOtherwiseInADirectoryThatFailsToListIsNotTakenForAMissingOne) {
  // On the disk as varn.dat: found by a look through the directory, which
  // fails. A new VARN.DAT beside it would let today's players in again.
  GameSession session;
  TodayWithAnotherMark(session);
  fs::rename(session.GameDir() / kVisitFileName, session.GameDir() / "varn.dat");
  const std::string before = session.Read(session.GameDir() / "varn.dat");
  const SessionResult r = session.Run(
      std::string(kKeys), {Fault{Call::kListDirectory, "varn", -1, 1, true, Effect::kError, EIO, 1}});
  EXPECT_TRUE(session.sys().Fired());
  EXPECT_EQ(r.exitCode, RuntimeError::kExitCode) << r.runtimeError;
  EXPECT_EQ(r.runtimeError.rfind("VARN.DAT", 0), 0u) << r.runtimeError;
  EXPECT_NE(r.runtimeError.find("Input/output error"), std::string::npos) << r.runtimeError;
  EXPECT_EQ(r.callerBytes.find("Death Knight Arena"), std::string::npos);
  EXPECT_EQ(session.Read(session.GameDir() / "varn.dat"), before);
  EXPECT_FALSE(fs::exists(session.GameDir() / kVisitFileName)) << "a second visit file was made beside it";
}

TEST(CouldNotRead, AVisitFileThatCannotBeLookedAtIsNotTakenForAMissingOne) {
  // Opened read-only at the entrance (writing refused once), then checked for
  // writing; a look at the name (stat) failing all along must not make the
  // check take the file for gone and make it anew.
  GameSession session;
  TodayWithAnotherMark(session);
  const SessionResult r = session.Run(
      std::string(kKeys), {On(Call::kOpen, "VARN.DAT", 1, EACCES),
                           Fault{Call::kStat, "VARN.DAT", -1, 1, true, Effect::kError, EIO, 1}});
  EXPECT_EQ(r.exitCode, 0) << r.runtimeError;
  const auto flags = VisitRecord::Decode(session.Read(session.GameDir() / kVisitFileName));
  ASSERT_TRUE(flags);
  EXPECT_TRUE(flags->Visited(kOtherPlayer)) << "the other player's mark was wiped";
  EXPECT_TRUE(flags->Visited(GameSession::kCaller));
}

}  // namespace
}  // namespace varn::faults

namespace varn::faults {
namespace {

// A lock another open file holds on a range, as another node keeps it while
// it hangs: an open-file lock, which names no process.
class HeldRange {
 public:
  HeldRange(const fs::path& path, std::int64_t offset, std::int64_t length)
      : files_(path.parent_path().string()) {
    file_ = files_.Open(path.string(), OpenMode::kOpenOrCreate);
    held_ = file_ && file_->Lock(offset, length, LockWait::kNoWait) == LockResult::kHeld;
  }
  bool held() const { return held_; }

 private:
  host::PosixFileSystem files_;
  std::unique_ptr<File> file_;
  bool held_ = false;
};

TEST(LockWait, ALockThatIsNotLetGoWithinTheBoundIsARunTimeErrorNamingTheRange) {
  // The session's clock moves only by the waits' own delays, so the whole
  // bound passes at once; what matters is what the run does when it is over.
  struct Case {
    const char* what;
    fs::path (*file)(const GameSession&);
    std::int64_t offset, length;
    const char* error;  // the run-time error, up to the holder
    bool played;
    const char* log;    // a line the door log must hold ("" for none)
  };
  const Case cases[] = {
      {"the caller's record in PLAYER.DAT", [](const GameSession& s) { return s.LordDir() / "PLAYER.DAT"; },
       GameSession::kCaller * 236, 236, "PLAYER.DAT: bytes 472 to 707 still locked after 30.0 s, held by", true,
       "PLAYER.DAT: record 2: award of 2 gems not saved"},
      {"VARN.LCK's daily byte", [](const GameSession& s) { return s.GameDir() / kLockFileName; },
       kDailyFilesLockOffset, 1, "VARN.LCK: byte 150 still locked after 30.0 s, held by", false, ""},
  };
  for (const Case& c : cases) {
    GameSession session;
    TodayWithAnotherMark(session);
    const std::string visits = session.Read(session.GameDir() / kVisitFileName);
    HeldRange other(c.file(session), c.offset, c.length);
    ASSERT_TRUE(other.held()) << c.what;
    const SessionResult r = session.Run(std::string(kKeys), {});
    EXPECT_EQ(r.exitCode, RuntimeError::kExitCode) << c.what << ": " << r.runtimeError;
    EXPECT_EQ(r.runtimeError.rfind(c.error, 0), 0u) << c.what << ": " << r.runtimeError;
    EXPECT_NE(r.runtimeError.find("another open file"), std::string::npos) << c.what << ": " << r.runtimeError;
    EXPECT_EQ(r.callerBytes.find("Death Knight Arena") != std::string::npos, c.played) << c.what;
    if (*c.log) {
      EXPECT_NE(r.localLines.find(c.log), std::string::npos) << c.what << ": " << r.localLines;
    }
    EXPECT_FALSE(r.stuck) << c.what;
    EXPECT_EQ(session.Read(session.LordDir() / "PLAYER.DAT"), session.OriginalPlayers()) << c.what;
    EXPECT_EQ(session.Read(session.GameDir() / kVisitFileName), visits) << c.what;
  }
}

}  // namespace
}  // namespace varn::faults
