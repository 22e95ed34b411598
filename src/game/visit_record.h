// The daily records in the game's directory: VARNA.DAT holds the day stamp of
// the last reset, VARN.DAT one visited-today flag per LORD player.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/devices/clock.h"

namespace varn {

// year + month + day: two consecutive days never share one.
std::uint32_t DayStamp(const Date& date);

struct VisitRecord {
  static constexpr std::size_t kDirectorySize = 255;
  static constexpr std::size_t kPlayers = 150;
  static constexpr std::size_t kFlagsOffset = 1 + kDirectorySize;
  static constexpr std::size_t kSize = kFlagsOffset + kPlayers;  // 406
  static constexpr std::uint8_t kVisited = 1;

  std::string directory;  // at most 255 characters
  std::array<std::uint8_t, kPlayers> VisitedToday{};

  // A flag counts as set only when it is 1; indexes outside the table have none.
  bool Visited(int playerIndex) const;
  static bool HasFlag(int playerIndex) {
    return playerIndex >= 0 && playerIndex < static_cast<int>(kPlayers);
  }
  static std::size_t FlagOffset(int playerIndex) {
    return kFlagsOffset + static_cast<std::size_t>(playerIndex);
  }

  // The 406 bytes: length, directory text padded with NULs, the flags.
  std::string Encode() const;
  // Empty unless bytes holds at least a whole record.
  static std::optional<VisitRecord> Decode(const std::string& bytes);
};

inline constexpr const char* kVisitFileName = "VARN.DAT";
inline constexpr const char* kDayFileName = "VARNA.DAT";
inline constexpr std::size_t kDayLineLimit = 80;  // only this much of the stamp line is read

// VARN.LCK, beside the daily records, holds no data: nodes lock bytes of it.
// Byte i (0 to 149) is held by the node where player i is in the Training
// Grounds; byte 150 by a node reading and changing VARNA.DAT and VARN.DAT.
// The daily records are replaced whole by rename, so a lock on them would not
// outlive the next replacement; this file is never replaced.
inline constexpr const char* kLockFileName = "VARN.LCK";
inline constexpr std::int64_t kDailyFilesLockOffset = static_cast<std::int64_t>(VisitRecord::kPlayers);

}  // namespace varn
