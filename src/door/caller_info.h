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

void LoadCallerInfo(Machine& machine, DoorConfig& config, CallerInfo& caller);

// Every space switches from the first name to the last and is dropped, so
// "mary ann smith" gives "mary" and "annsmith", " john" gives "" and "john".
std::pair<std::string, std::string> SplitCallerName(std::string_view name);

// The signature every drop-file reader has: it fills caller (and a few config
// fields) from its file, or ends the program through StartupError.
using CallerReader = void (*)(Machine& machine, DoorConfig& config, CallerInfo& caller);

// The name of LORD's IGM drop file for the program's first argument ("info.1").
std::string IgmDropFileName(Machine& machine);

// True when LORD's IGM drop file is there and names a port and a speed (lines
// 9 and 10 both non-zero), so the run will have a caller on the line; false
// for a local run, no such file, or one that does not read. The host decides
// by it, before the door starts, where the caller and the console go.
bool IgmDropFileNamesACaller(Machine& machine);

// True when LoadCallerInfo, run now, would ask at the local keyboard: no IGM
// drop file, and BbsType LOCAL.
bool LocalLogonComesNext(Machine& machine, const DoorConfig& config);

}  // namespace varn
