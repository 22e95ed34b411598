#include "game/player_record.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "platform/text/numbers.h"

namespace varn {

namespace {

std::uint32_t ReadLe(const std::uint8_t* p, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void WriteLe(std::uint8_t* p, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::int32_t PlayerRecord::Gold() const { return static_cast<std::int32_t>(ReadLe(data() + kGoldOffset, 4)); }
void PlayerRecord::SetGold(std::int32_t gold) {
  WriteLe(data() + kGoldOffset, 4, static_cast<std::uint32_t>(gold));
}
std::int16_t PlayerRecord::Level() const {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(ReadLe(data() + kLevelOffset, 2)));
}
void PlayerRecord::SetLevel(std::int16_t level) {
  WriteLe(data() + kLevelOffset, 2, static_cast<std::uint16_t>(level));
}
std::uint16_t PlayerRecord::Gems() const {
  return static_cast<std::uint16_t>(ReadLe(data() + kGemsOffset, 2));
}
void PlayerRecord::SetGems(std::uint16_t gems) { WriteLe(data() + kGemsOffset, 2, gems); }

PlayerRecord PlayerRecord::FromBytes(const std::string& bytes) {
  PlayerRecord record;
  std::memcpy(record.data(), bytes.data(), std::min(bytes.size(), kSize));
  return record;
}

void AddGold(PlayerRecord& record, std::int32_t amount) {
  const std::int64_t sum = static_cast<std::int64_t>(record.Gold()) + amount;
  record.SetGold(static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

void AddGems(PlayerRecord& record, std::uint16_t gems) {
  const std::uint32_t sum = static_cast<std::uint32_t>(record.Gems()) + gems;
  record.SetGems(
      static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, std::numeric_limits<std::uint16_t>::max())));
}

void AddSkillUse(PlayerRecord& record, std::size_t offset) {
  const std::int8_t uses = record.SkillUses(offset);
  if (uses < std::numeric_limits<std::int8_t>::max())
    record.SetSkillUses(offset, static_cast<std::int8_t>(uses + 1));
}

void ApplyAward(PlayerRecord& record, const Award& award) {
  if (award.gold != 0) AddGold(record, award.gold);
  if (award.gems != 0) AddGems(record, award.gems);
  if (award.skillUse != 0) AddSkillUse(record, award.skillUse);
}

std::unique_ptr<PlayerFile> PlayerFile::Open(Machine& machine, const std::string& path,
                                             std::int16_t playerIndex) {
  auto file = machine.files().Open(path, OpenMode::kReadWrite);
  if (!file) return nullptr;
  return std::make_unique<PlayerFile>(machine, path, std::move(file), playerIndex);
}

PlayerFile::PlayerFile(Machine& machine, std::string path, std::unique_ptr<File> file, std::int16_t playerIndex)
    : files_(machine.files()),
      defaultWaiter_(machine),
      path_(std::move(path)),
      file_(std::move(file)),
      playerIndex_(playerIndex) {}

PlayerFile::~PlayerFile() = default;

std::string PlayerFile::RecordName() const { return "record " + DecimalText(playerIndex_); }

PlayerRecord PlayerFile::ReadRecord(File& file) {
  if (playerIndex_ < 0) RaiseRuntimeError(kName, RecordName() + ": seek before the start of the file");
  PlayerRecord record;
  const std::size_t got = file.ReadAt(Offset(), record.data(), PlayerRecord::kSize);
  if (got != PlayerRecord::kSize) {
    const std::string failure = file.ReadFailure();
    RaiseRuntimeError(kName, RecordName() + ": read " + DecimalText(static_cast<std::int64_t>(got)) + " of " +
                                 DecimalText(PlayerRecord::kSize) + " bytes (" +
                                 (failure.empty() ? "beyond the end of the file" : "read error: " + failure) + ")");
  }
  return record;
}

PlayerRecord PlayerFile::Load() {
  if (!file_) RaiseRuntimeError(kName, RecordName() + ": file not open");
  return ReadRecord(*file_);
}

PlayerRecord PlayerFile::SaveAward(const Award& award) {
  if (playerIndex_ < 0) RaiseRuntimeError(kName, RecordName() + ": seek before the start of the file");
  OpenResult opened = files_.TryOpen(path_, OpenMode::kReadWrite);
  if (!opened.file) RaiseRuntimeError(kName, RecordName() + ": cannot be opened for writing (" + opened.reason + ")");
  const std::unique_ptr<File> file = std::move(opened.file);
  // Another program that locks the record (another node saving the same
  // player, say) is waited for, within the waiter's bound; a file system
  // without locks is written all the same, as the record always was.
  const LockResult locked = lockWaiter_->Take(*file, kName, Offset(), PlayerRecord::kSize);
  const PlayerRecord before = ReadRecord(*file);
  PlayerRecord after = before;
  ApplyAward(after, award);
  std::size_t first = 0;
  while (first < PlayerRecord::kSize && before.data()[first] == after.data()[first]) ++first;
  std::size_t end = PlayerRecord::kSize;
  while (end > first && before.data()[end - 1] == after.data()[end - 1]) --end;
  if (first < end) {
    const std::int64_t at = Offset() + static_cast<std::int64_t>(first);
    if (!file->WriteAt(at, after.data() + first, end - first)) RaiseRuntimeError(kName, RecordName() + ": write failed");
    if (!file->Sync()) {
      // Not known to be on the disk: the old bytes are put back, so the file
      // says what the log will, that the award was not saved.
      file->WriteAt(at, before.data() + first, end - first);
      RaiseRuntimeError(kName, RecordName() + ": write failed (not on the disk)");
    }
  }
  if (locked == LockResult::kHeld) file->Unlock(Offset(), PlayerRecord::kSize);
  return after;
}

void PlayerFile::Close() { file_.reset(); }

}  // namespace varn
