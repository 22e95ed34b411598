// The door settings: built-in defaults, the command-line switches, then the
// node's control file (one keyword a line).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/driver_kind.h"
#include "platform/devices/serial_abi.h"

namespace varn {

class Machine;

enum class BbsKind : std::uint8_t {
  kNone = 0, kLocal = 1, kUnnamed = 2, kQuick = 3, kPcb12 = 4, kWwiv = 5, kPcb15 = 6, kRbbs = 7,
  kPhoenix = 8, kDorinfo1 = 9, kPcb14 = 10, kDoorSys = 11, kSpitfire = 12, kTwoAm = 13, kTribbs = 14,
};

// Shown in the local logon's prompt when the control file names no sysop.
inline constexpr std::string_view kDefaultSysopFirstName = "Local";
inline constexpr std::string_view kDefaultSysopLastName = "Sysop";
inline constexpr std::string_view kDefaultBbsName = "Local BBS";

struct DoorConfig {
  BbsKind BbsType = BbsKind::kLocal;
  std::string SysopFirstName{kDefaultSysopFirstName};
  std::string SysopLastName{kDefaultSysopLastName};
  std::string BbsName{kDefaultBbsName};
  std::string PauseCode = "@PAUSE@";
  std::uint16_t MaxTime = 999;
  bool LocalColor = true;
  std::uint8_t StatusForeground = 7;
  std::uint8_t StatusBackground = 1;
  bool StatusLineOn = true;
  // FOSSIL, XFOSSIL and DIGI: the strongest of them in the control file.
  DriverKind Driver = DriverKind::kUart;
  std::int32_t LockedBaud = 0;
  std::array<std::uint16_t, kComPorts> PortBase{kStandardPortTable.base};
  std::array<std::uint8_t, kComPorts> PortIrq{kStandardPortTable.irq};
  std::uint8_t PortNumber = 0;
  std::uint8_t Node = 1;
  std::string DropFilePath;  // empty or ending in "\"
  bool GraphicsOneIsColor = false;
  bool LocalDisplayOff = false;
  bool LocalRip = false;
  bool NetworkTimeSlice = false;
};

// Fills config: defaults (the port table as config holds it on entry), the
// switches among the machine's arguments, then the control file. Ends the
// program through StartupError when no control file can be opened.
void ReadDoorControl(Machine& machine, DoorConfig& config, std::string_view controlFileName);

// The longest text a record field holds; longer values are cut to it.
inline constexpr std::size_t kMaxDoorText = 255;

// The door's own control file, looked for in the current directory when the
// named one cannot be opened.
inline constexpr std::string_view kFallbackControlFile = "DOOR.CFG";

// The control-file name actually opened: directory, base name, the /M suffix,
// extension, each cut to its DOS length.
std::string ControlFileName(std::string_view givenName, std::string_view suffix);

// The switches' lines in --help, from the table the switches are read with.
struct DoorSwitchHelp {
  std::string_view what;
  std::string_view meaning;
};
std::vector<DoorSwitchHelp> DoorSwitchHelpLines();

// The BBSTYPE word of a BbsType ("DOORSYS"), or empty for values without one.
std::string_view BbsTypeWord(BbsKind bbsType);

}  // namespace varn
