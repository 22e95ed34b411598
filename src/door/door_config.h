// The door settings: built-in defaults, the command-line switches, then the
// node's control file (one keyword a line).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varn {

class Machine;

enum class BbsKind : std::uint8_t {
  kNone = 0, kLocal = 1, kUnnamed = 2, kQuick = 3, kPcb12 = 4, kWwiv = 5, kPcb15 = 6, kRbbs = 7,
  kPhoenix = 8, kDorinfo1 = 9, kPcb14 = 10, kDoorSys = 11, kSpitfire = 12, kTwoAm = 13, kTribbs = 14,
};

struct DoorConfig {
  std::uint8_t BbsType = 1;  // BbsKind as stored
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string BbsName;
  std::string PauseCode = "@PAUSE@";
  std::uint16_t MaxTime = 999;
  bool LocalColor = true;
  std::uint8_t StatusForeground = 7;
  std::uint8_t StatusBackground = 1;
  bool StatusLineOn = true;
  bool UseFossil = false;
  bool ExtendedFossil = false;
  bool UseDigi = false;
  std::int32_t LockedBaud = 0;
  std::array<std::uint16_t, 4> PortBase{0x3F8, 0x2F8, 0x3E8, 0x2E8};
  std::array<std::uint8_t, 4> PortIrq{4, 3, 4, 3};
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

}  // namespace varn
