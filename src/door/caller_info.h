// Who is calling: filled once at start-up from LORD's INFO.<node>, a BBS drop
// file chosen by BbsType, or the local logon.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "door/door_config.h"

namespace varn {

class Machine;

struct CallerInfo {
  std::string FirstName;
  std::string LastName;
  std::int16_t TimeLeft = 0;
  std::int32_t BaudRate = 0;
  std::uint16_t SecurityLevel = 0;
  std::uint8_t GraphicsLevel = 0;
  bool LocalMode = false;
};

void LoadCallerInfo(Machine& machine, DoorConfig& config, CallerInfo& caller);

// First name up to the first space, last name the rest (spaces trimmed).
std::pair<std::string, std::string> SplitCallerName(std::string_view name);

}  // namespace varn
