// The caller's record of LORD's PLAYER.DAT: 236 bytes, little-endian, fields
// at LORD's offsets. Only the fields the game reads or raises are named; every
// other byte is carried through unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/lock_wait.h"

namespace varn {

class File;
class FileSystem;
class Machine;

enum class PlayerClass : std::uint8_t { kDeathKnight = 1, kMagician = 2, kThief = 3 };

struct PlayerRecordBytes {
  std::array<std::uint8_t, 236> bytes{};
};
static_assert(sizeof(PlayerRecordBytes) == 236);

class PlayerRecord {
 public:
  static constexpr std::size_t kSize = sizeof(PlayerRecordBytes);
  // LORD's offsets.
  static constexpr std::size_t kGoldOffset = 109;             // signed 32-bit
  static constexpr std::size_t kLevelOffset = 127;            // signed 16-bit
  static constexpr std::size_t kGemsOffset = 156;             // unsigned 16-bit
  static constexpr std::size_t kClassOffset = 179;            // unsigned 8-bit
  static constexpr std::size_t kDeathKnightUsesOffset = 214;  // signed 8-bit each
  static constexpr std::size_t kMysticalUsesOffset = 215;
  static constexpr std::size_t kThievingUsesOffset = 216;

  std::int32_t Gold() const;
  void SetGold(std::int32_t gold);
  std::int16_t Level() const;
  void SetLevel(std::int16_t level);
  std::uint16_t Gems() const;
  void SetGems(std::uint16_t gems);
  std::uint8_t Class() const { return data_.bytes[kClassOffset]; }
  void SetClass(std::uint8_t c) { data_.bytes[kClassOffset] = c; }
  std::int8_t SkillUses(std::size_t offset) const { return static_cast<std::int8_t>(data_.bytes[offset]); }
  void SetSkillUses(std::size_t offset, std::int8_t uses) {
    data_.bytes[offset] = static_cast<std::uint8_t>(uses);
  }

  std::uint8_t* data() { return data_.bytes.data(); }
  const std::uint8_t* data() const { return data_.bytes.data(); }
  std::string ToBytes() const { return std::string(reinterpret_cast<const char*>(data()), kSize); }
  static PlayerRecord FromBytes(const std::string& bytes);  // the first 236 bytes

 private:
  PlayerRecordBytes data_;
};

// Awards stop at the field's largest value instead of wrapping round, so a
// rich player never turns poor; the field's own width is all they touch.
void AddGold(PlayerRecord& record, std::int32_t amount);
void AddGems(PlayerRecord& record, std::uint16_t gems);
void AddSkillUse(PlayerRecord& record, std::size_t offset);

// What one award adds to the caller's record.
struct Award {
  std::int32_t gold = 0;
  std::uint16_t gems = 0;
  std::size_t skillUse = 0;  // offset of the skill-use count raised by 1; 0: none
  bool Empty() const { return gold == 0 && gems == 0 && skillUse == 0; }
};
// Each field of the award added with the ceilings above.
void ApplyAward(PlayerRecord& record, const Award& award);

// PLAYER.DAT: opened at start-up to load the caller's record; each award is
// then saved by the file's path, so a file another program put in its place
// is the one that gets it. Only record number PlayerIndex is ever read or
// written.
class PlayerFile {
 public:
  static constexpr const char* kName = "PLAYER.DAT";
  // Empty when the file cannot be opened.
  static std::unique_ptr<PlayerFile> Open(Machine& machine, const std::string& path,
                                          std::int16_t playerIndex);
  PlayerFile(Machine& machine, std::string path, std::unique_ptr<File> file, std::int16_t playerIndex);
  ~PlayerFile();
  // The wait for the record's lock at each save: the run's own, which
  // watches its caller (by default one that watches nothing).
  void UseLockWaiter(LockWaiter& waiter) { lockWaiter_ = &waiter; }

  // Reads the caller's record; a record beyond the end, a negative index or a
  // short read is a run-time error naming the file and the record.
  PlayerRecord Load();
  // Adds the award to the record as it is in the file now (LORD may have
  // changed it since the load): the file opened again by its path, the
  // record's bytes locked (waited for through the lock waiter, within its
  // bound), read again, and only the bytes the award changes written and
  // synced. Returns the record as it now is in the file. Any failure is a
  // run-time error, so an award is never reported saved when it is not.
  PlayerRecord SaveAward(const Award& award);
  void Close();

 private:
  std::int64_t Offset() const {
    return static_cast<std::int64_t>(playerIndex_) * static_cast<std::int64_t>(PlayerRecord::kSize);
  }
  std::string RecordName() const;
  PlayerRecord ReadRecord(File& file);
  FileSystem& files_;
  LockWaiter defaultWaiter_;
  LockWaiter* lockWaiter_ = &defaultWaiter_;
  std::string path_;
  std::unique_ptr<File> file_;
  std::int16_t playerIndex_;
};

}  // namespace varn
