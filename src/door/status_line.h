// The sysop's row 25: the texts and places of the status line and its help line.
#pragma once

#include <string_view>

namespace varn {

inline constexpr int kStatusRow = 25;
inline constexpr int kStatusTitleCentre = 40;
inline constexpr int kStatusTimeColumn = 74;
// Writing column 80 of the screen's last row would scroll the whole screen.
inline constexpr int kStatusLastColumn = 79;
inline constexpr std::string_view kHelpLine =
    " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";

}  // namespace varn
