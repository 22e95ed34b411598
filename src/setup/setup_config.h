// VARN.CFG: the four values the setup program keeps and the game reads at start,
// one text line each, CR LF after each, written as typed.
#pragma once

#include <string>
#include <string_view>

namespace varn {

struct SetupConfig {
  std::string BbsName;
  std::string SysopName;
  std::string LordDirectory;  // holds 3RDPARTY.DAT and LORD's player and node files
  std::string GameDirectory;  // holds VARN.EXE; named in LORD's IGM list
  bool operator==(const SetupConfig&) const = default;
};

// Opened by the bare name, in the current directory.
inline constexpr std::string_view kSetupConfigFile = "VARN.CFG";

// The first four lines in order; a missing line is an empty value, a line is
// cut to 255 characters, lines after the fourth are ignored, a Ctrl-Z ends the file.
SetupConfig ParseSetupConfig(std::string_view contents);
// All four lines, each ended by CR LF, no end-of-file mark.
std::string SetupConfigText(const SetupConfig& config);

}  // namespace varn
