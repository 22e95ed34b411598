// The door's records: what start-up fills in (the settings, the caller) and
// what the output keeps (the caller's colours, the program's name). The door
// owns one; the game and the parts read it; the few writes after start-up are
// the door's named operations.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "door/startup/caller_info.h"
#include "door/startup/door_config.h"

namespace varn {

// The colours last told to the caller's terminal, and the normal colours.
struct TextAttr {
  int foreground = 7;
  int background = 0;
  // Set when a picture was cut off: the caller's terminal is left in colours
  // that foreground and background do not hold, so the next colour goes whole.
  bool callerUnknown = false;
  int normalForeground = 7;
  int normalBackground = 0;
};

inline constexpr std::size_t kMaxProgramName = 60;
inline constexpr std::string_view kBuiltInProgramName = "BBS Door";

struct DoorRecords {
  DoorConfig config;
  CallerInfo caller;
  TextAttr textAttr;
  // The name on the status line and the screen-off banner, at most
  // kMaxProgramName characters.
  std::string programName{kBuiltInProgramName};
};

}  // namespace varn
