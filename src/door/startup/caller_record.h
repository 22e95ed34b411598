// The caller's record as start-up fills it, and what every filler shares: the
// reader signature and the rule that splits a typed name. The readers build on
// this, and LoadCallerInfo (caller_info.h) chooses among them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "door/startup/door_config.h"

namespace varn {

class Machine;

// The caller's terminal as GraphicsLevel holds it (DoorShowFile's extension
// table is indexed by it; drop files may give other values, kept as given).
enum GraphicsLevel : std::uint8_t {
  kGraphicsPlain = 1,
  kGraphicsAscii = 2,  // the extended characters
  kGraphicsAnsi = 3,
  kGraphicsRip = 5,
};

struct CallerInfo {
  std::string FirstName;
  std::string LastName;
  std::int16_t TimeLeft = 0;
  std::int32_t BaudRate = 0;
  std::uint16_t SecurityLevel = 0;
  std::uint8_t GraphicsLevel = 0;
  bool LocalMode = false;
};

// Every space switches from the first name to the last and is dropped, so
// "mary ann smith" gives "mary" and "annsmith", " john" gives "" and "john".
std::pair<std::string, std::string> SplitCallerName(std::string_view name);

// The signature every drop-file reader has: it fills caller (and a few config
// fields) from its file, or ends the program through StartupError.
using CallerReader = void (*)(Machine& machine, DoorConfig& config, CallerInfo& caller);

}  // namespace varn
