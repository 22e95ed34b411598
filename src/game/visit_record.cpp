#include "game/visit_record.h"

#include <algorithm>

namespace varn {

std::uint32_t DayStamp(const Date& date) {
  return static_cast<std::uint32_t>(date.year + date.month + date.day);
}

bool VisitRecord::Visited(int playerIndex) const {
  return HasFlag(playerIndex) && VisitedToday[static_cast<std::size_t>(playerIndex)] == kVisited;
}

std::string VisitRecord::Encode() const {
  std::string bytes(kSize, '\0');
  const std::size_t length = std::min(directory.size(), kDirectorySize);
  bytes[0] = static_cast<char>(length);
  bytes.replace(1, length, directory, 0, length);
  for (std::size_t i = 0; i < kPlayers; ++i) bytes[kFlagsOffset + i] = static_cast<char>(VisitedToday[i]);
  return bytes;
}

std::optional<VisitRecord> VisitRecord::Decode(const std::string& bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  VisitRecord record;
  const auto length = static_cast<std::uint8_t>(bytes[0]);
  record.directory = bytes.substr(1, length);
  for (std::size_t i = 0; i < kPlayers; ++i)
    record.VisitedToday[i] = static_cast<std::uint8_t>(bytes[kFlagsOffset + i]);
  return record;
}

}  // namespace varn
