// The once-a-day rule and the Quit path: VARNA.DAT's day stamp, VARN.DAT's
// visited flags, the both-games awards at Quit, and the gold award.
#include "door/door.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/program_end.h"
#include "platform/text_file.h"

namespace varn {

namespace {

constexpr int kMarkAttempts = 8;
constexpr std::string_view kSeparator = "  |02=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";

struct LevelBand {
  int lowest, highest;
};
constexpr LevelBand kBands[] = {{1, 4}, {5, 8}, {9, 12}};

}  // namespace

std::string Game::DirectoryText() { return machine_.files().CurrentDirectory() + "\\"; }

void Game::WriteVisitFile(const VisitRecord& record) {
  // Written beside and renamed over, so another node never reads a missing or
  // half-written file.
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
  if (!FileExists(dayFile)) writeStamp(today - 1);
  const std::optional<std::string> contents = machine_.files().ReadWhole(dayFile);
  if (!contents) RaiseRuntimeError(kDayFileName, "read error");
  TextReader reader(*contents);
  const std::string line = reader.ReadLine().substr(0, kDayLineLimit);
  if (line == DecimalText(today)) return;
  writeStamp(today);
  VisitRecord fresh;
  fresh.directory = DirectoryText();
  visitRecord_ = fresh;
  WriteVisitFile(visitRecord_);
}

void Game::EntranceCheck() {
  const std::string visitFile = ProgramFile(kVisitFileName);
  if (FileExists(visitFile)) {
    const std::optional<std::string> contents = machine_.files().ReadWhole(visitFile);
    if (!contents) RaiseRuntimeError(kVisitFileName, "read error");
    const std::optional<VisitRecord> record = VisitRecord::Decode(*contents);
    if (!record) RaiseRuntimeError(kVisitFileName, "read error: shorter than one record");
    visitRecord_ = *record;
  } else {
    visitRecord_ = VisitRecord{};
  }
  // A player beyond the flag table cannot be marked at Quit, so the daily
  // limit could not hold for them: they are turned away like a player who has
  // been here today.
  if (!VisitRecord::HasFlag(playerIndex_) || visitRecord_.Visited(playerIndex_)) {
    door_.DoorClearScreen();
    Lines({
        "  |0AEntering the field",
        kSeparator,
        "    |02You are about to enter the field, but Vegen stops you. ",
        "    |05\"I am sorry, but we must allow time for other warriors to",
        "    |05train.  Return tommorow.",
    });
    More();
    EndProgram(0);
  }
}

void Game::QuitTrainingGrounds() {
  // EntranceCheck lets in no player beyond the flag table; should one get here
  // all the same, nothing outside the table is touched.
  const bool hasFlag = VisitRecord::HasFlag(playerIndex_);
  if (hasFlag) visitRecord_.VisitedToday[static_cast<std::size_t>(playerIndex_)] = VisitRecord::kVisited;
  door_.DoorClearScreen();
  visitRecord_.directory = DirectoryText();
  // Other nodes quit between this run's entry and now: their flags are in the
  // file, not in this run's copy. Only this player's byte (and the directory
  // text) is written into the file as it is now; a file replaced meanwhile by
  // another node is looked at again.
  const std::string visitFile = ProgramFile(kVisitFileName);
  const std::string header = visitRecord_.Encode().substr(0, VisitRecord::kFlagsOffset);
  const std::uint8_t mark = VisitRecord::kVisited;
  for (int attempt = 0; hasFlag && attempt < kMarkAttempts; ++attempt) {
    auto file = machine_.files().Open(visitFile, OpenMode::kReadWrite);
    if (!file || file->Size() < static_cast<std::int64_t>(VisitRecord::kSize)) {
      file.reset();
      VisitRecord fresh;
      fresh.directory = visitRecord_.directory;
      fresh.VisitedToday[static_cast<std::size_t>(playerIndex_)] = mark;
      WriteVisitFile(fresh);
    } else if (!file->WriteAt(0, header.data(), header.size()) ||
               !file->WriteAt(static_cast<std::int64_t>(VisitRecord::FlagOffset(playerIndex_)), &mark, 1)) {
      RaiseRuntimeError(kVisitFileName, "write error");
    }
    file.reset();
    const std::optional<std::string> now = machine_.files().ReadWhole(visitFile);
    const std::optional<VisitRecord> record = now ? VisitRecord::Decode(*now) : std::nullopt;
    if (record && record->Visited(playerIndex_)) {
      visitRecord_ = *record;
      break;
    }
  }
  door_.DoorClearScreen();
  if (visitState_.joust.won && visitState_.sword.won) {
    Lines({
        "  |0AAward!",
        kSeparator,
        "    |02Guir approaches and says, |05\"Well done warrior, you won both",
        "    |05matches today!  Your Death Knight uses has increased by 1.\"",
    });
    AddSkillUse(playerRecord_, PlayerRecord::kDeathKnightUsesOffset);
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
    AddSkillUse(playerRecord_, PlayerRecord::kMysticalUsesOffset);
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
    AddSkillUse(playerRecord_, PlayerRecord::kThievingUsesOffset);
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
      AddGold(playerRecord_, amounts[band]);
      Line(" " + NumberText(amounts[band]) + " gold coins!");
      return;
    }
  }
}

}  // namespace varn
