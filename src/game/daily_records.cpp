// The once-a-day rule and the Quit path: VARNA.DAT's day stamp, VARN.DAT's
// visited flags, the both-games awards at Quit, and the gold award.
#include "door/io/door.h"
#include "game/game.h"
#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "platform/runtime/text_file.h"
#include "platform/text/numbers.h"

namespace varn {

namespace {

struct LevelBand {
  int lowest, highest;
};
constexpr LevelBand kBands[] = {{1, 4}, {5, 8}, {9, 12}};

// Holds VARN.LCK's daily-files byte while a node reads and changes VARNA.DAT
// and VARN.DAT, so two nodes never reset at once and no quit lands between
// another node's read and write. A file system that cannot lock leaves the
// nodes to run unlocked, as they did before there were locks. A node that
// keeps the byte past the waiter's bound is a run-time error.
class DailyFilesLock {
 public:
  DailyFilesLock(LockWaiter& waiter, File& file)
      : file_(file), held_(waiter.Take(file, kLockFileName, kDailyFilesLockOffset, 1) == LockResult::kHeld) {}
  ~DailyFilesLock() {
    if (held_) file_.Unlock(kDailyFilesLockOffset, 1);
  }
  DailyFilesLock(const DailyFilesLock&) = delete;
  DailyFilesLock& operator=(const DailyFilesLock&) = delete;

 private:
  File& file_;
  bool held_;
};

// The flags of a VARN.DAT just opened. A read that fails, or a file too short
// for one record, is a run-time error: never taken for a file with no marks.
VisitRecord ReadVisitFile(const OpenResult& opened) {
  std::string failure;
  const std::optional<std::string> contents = ReadWholeOpened(opened, &failure);
  if (!contents) RaiseRuntimeError(kVisitFileName, failure);
  const std::optional<VisitRecord> record = VisitRecord::Decode(*contents);
  if (!record) RaiseRuntimeError(kVisitFileName, "read error: shorter than one record");
  return *record;
}

}  // namespace

File& Game::LockFile() {
  if (!lockFile_) {
    OpenResult opened = machine_.files().TryOpen(ProgramFile(kLockFileName), OpenMode::kOpenOrCreate);
    if (!opened.file) RaiseRuntimeError(kLockFileName, "cannot be opened for writing (" + opened.reason + ")");
    lockFile_ = std::move(opened.file);
  }
  return *lockFile_;
}

std::string Game::DirectoryText() { return machine_.files().CurrentDirectory() + "\\"; }

void Game::WriteVisitFile(const VisitRecord& record) {
  // Written beside, synced and renamed over, so another node never reads a
  // missing or half-written file, a power cut leaves the old file or the new
  // one, and a hard link at the name is not written through.
  if (!machine_.files().ReplaceWhole(ProgramFile(kVisitFileName), record.Encode())) {
    RaiseRuntimeError(kVisitFileName, "write error");
  }
}

void Game::DailyReset() {
  const std::string dayFile = ProgramFile(kDayFileName);
  const std::uint32_t today = DayStamp(machine_.clock().Today());
  auto writeStamp = [&](std::uint32_t stamp) {
    TextWriter writer;
    writer.WriteLine(DecimalText(stamp));
    if (!machine_.files().ReplaceWhole(dayFile, writer.Contents()))
      RaiseRuntimeError(kDayFileName, "write error");
  };
  const DailyFilesLock lock(lockWaiter_, LockFile());
  OpenResult opened = machine_.files().TryOpen(dayFile, OpenMode::kRead);
  // No regular file there (never made, or something else at its name): made
  // with yesterday's stamp, so the reset below runs. One there that cannot be
  // opened or read is no missing file: its day is not known, and nothing is
  // reset on a guess.
  if (!opened.file && opened.failure == OpenFailure::kRefused)
    RaiseRuntimeError(kDayFileName, "cannot be opened (" + opened.reason + ")");
  if (!opened.file) {
    writeStamp(today - 1);
    opened = machine_.files().TryOpen(dayFile, OpenMode::kRead);
  }
  std::string failure;
  const std::optional<std::string> contents = ReadWholeOpened(opened, &failure);
  if (!contents) RaiseRuntimeError(kDayFileName, failure);
  TextReader reader(*contents);
  const std::string line = reader.ReadLine().substr(0, kDayLineLimit);
  if (line == DecimalText(today)) return;
  // The flags are cleared before the stamp says the day's reset is done: a
  // run that fails or dies between the two leaves yesterday's stamp, so the
  // next run resets again instead of keeping yesterday's players out.
  VisitRecord fresh;
  fresh.directory = DirectoryText();
  visitRecord_ = fresh;
  WriteVisitFile(visitRecord_);
  writeStamp(today);
}

void Game::TurnAway(std::initializer_list<std::string_view> reason) {
  door_.DoorClearScreen();
  Lines({
      "  |0AEntering the field",
      kSeparator,
      "    |02You are about to enter the field, but Vegen stops you. ",
  });
  Lines(reason);
  More();
  EndProgram(0);
}

void Game::EntranceCheck() {
  // A player beyond the flag table cannot be marked at Quit, so the daily
  // limit could not hold for them: they are turned away like a player who has
  // been here today.
  const auto returnTomorrow = {
      std::string_view("    |05\"I am sorry, but we must allow time for other warriors to"),
      std::string_view("    |05train.  Return tommorow."),
  };
  if (!VisitRecord::HasFlag(playerIndex_)) TurnAway(returnTomorrow);
  // The player's own byte of VARN.LCK, held until the run ends: a second
  // session of the same player on another node finds it taken. It is taken
  // before the flags are read, so a session that quits on another node is
  // seen marked once its byte is free.
  if (LockFile().Lock(playerIndex_, 1, LockWait::kNoWait) == LockResult::kBusy) {
    TurnAway({
        "    |05\"You are out on the field already, on another line.  One of you",
        "    |05is enough for today.\"",
    });
  }
  // Opened for writing as it is read: a file that opens so can be marked at
  // Quit. One that cannot (read-only, missing) is still read if it can be, so
  // a player who was here today hears so, and is then looked at closely.
  const std::string visitFile = ProgramFile(kVisitFileName);
  OpenResult opened = machine_.files().TryOpen(visitFile, OpenMode::kReadWrite);
  const bool markable = opened.file != nullptr;
  if (!markable && opened.failure == OpenFailure::kRefused)
    opened = machine_.files().TryOpen(visitFile, OpenMode::kRead);
  if (opened.file) {
    visitRecord_ = ReadVisitFile(opened);
  } else {
    visitRecord_ = VisitRecord{};
  }
  opened.file.reset();
  if (visitRecord_.Visited(playerIndex_)) TurnAway(returnTomorrow);
  if (!markable) MakeSureTheVisitCanBeMarked();
}

void Game::MakeSureTheVisitCanBeMarked() {
  // A visit that could not be marked at Quit would let the player in again
  // and pay again on every call; better no game than that.
  const std::string visitFile = ProgramFile(kVisitFileName);
  const DailyFilesLock lock(lockWaiter_, LockFile());
  const OpenResult opened = machine_.files().TryOpen(visitFile, OpenMode::kReadWrite);
  if (opened.file) return;
  if (opened.failure != OpenFailure::kMissing)
    RaiseRuntimeError(kVisitFileName, "cannot be opened for writing (" + opened.reason + ")");
  // Gone during the day (or never made): made again now, with no flag set,
  // so the directory is known to take it.
  VisitRecord fresh;
  fresh.directory = DirectoryText();
  if (!machine_.files().ReplaceWhole(visitFile, fresh.Encode()))
    RaiseRuntimeError(kVisitFileName, "cannot be written");
}

void Game::QuitTrainingGrounds() {
  // EntranceCheck lets in no player beyond the flag table; should one get here
  // all the same, nothing outside the table is touched.
  const bool hasFlag = VisitRecord::HasFlag(playerIndex_);
  if (hasFlag) visitRecord_.VisitedToday[static_cast<std::size_t>(playerIndex_)] = VisitRecord::kVisited;
  door_.DoorClearScreen();
  visitRecord_.directory = DirectoryText();
  // Other nodes quit between this run's entry and now: their flags are in the
  // file, not in this run's copy. Under the daily-files lock the file is read
  // as it is now, this player's flag (and the directory text) set in it, and
  // the whole file replaced as the reset replaces it. Only a file that is not
  // there is made anew (it went during the day: this player's flag alone);
  // one that is there but cannot be opened for writing or read (refused, read
  // only, a read error, cut short) is a run-time error, and its marks stay.
  if (hasFlag) {
    const std::string visitFile = ProgramFile(kVisitFileName);
    const DailyFilesLock lock(lockWaiter_, LockFile());
    OpenResult opened = machine_.files().TryOpen(visitFile, OpenMode::kReadWrite);
    VisitRecord marked;
    if (opened.file) {
      marked = ReadVisitFile(opened);
    } else if (opened.failure != OpenFailure::kMissing) {
      RaiseRuntimeError(kVisitFileName, "cannot be opened for writing (" + opened.reason + ")");
    }
    opened.file.reset();
    marked.directory = visitRecord_.directory;
    marked.VisitedToday[static_cast<std::size_t>(playerIndex_)] = VisitRecord::kVisited;
    WriteVisitFile(marked);
  }
  door_.DoorClearScreen();
  if (visitState_.joust.won && visitState_.sword.won) {
    Lines({
        "  |0AAward!",
        kSeparator,
        "    |02Guir approaches and says, |05\"Well done warrior, you won both",
        "    |05matches today!  Your Death Knight uses has increased by 1.\"",
    });
    AwardSkillUse(PlayerRecord::kDeathKnightUsesOffset);
    SavePlayerRecord();
    More();
  }
  if (visitState_.flames.won && visitState_.tower.won) {
    Lines({
        "  |0AAward!",
        kSeparator,
        "    |02Saregen appears out of nowhere and says, |05\"You won both",
        "    |05matches today!  Your Mystical uses has increased by one.\"",
    });
    AwardSkillUse(PlayerRecord::kMysticalUsesOffset);
    SavePlayerRecord();
    More();
  }
  if (visitState_.pick.won && visitState_.dagger.won) {
    Lines({
        "  |0AAward!",
        kSeparator,
        "    |02Vena runs up from her complex and says, |05\"Amazing, you",
        "    |05won both matches today!  Your Thieving uses increases by",
        "    |05one.\"",
    });
    AwardSkillUse(PlayerRecord::kThievingUsesOffset);
    SavePlayerRecord();
    More();
  }
  playerFile_->Close();
  EndProgram(0);
}

void Game::AwardGold(std::int32_t low, std::int32_t middle, std::int32_t high) {
  const std::int32_t amounts[] = {low, middle, high};
  const int level = playerRecord_.Level();
  for (std::size_t band = 0; band < std::size(kBands); ++band) {
    if (level >= kBands[band].lowest && level <= kBands[band].highest) {
      pendingAward_.gold = amounts[band];
      NumberLine(" ", amounts[band], " gold coins!");
      return;
    }
  }
}

}  // namespace varn
