// The sysop's row 25 of the local console (never sent to the caller): the
// caller's name, the title with the node, the time left counting down, and the
// F1 help line in its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/io/video.h"

namespace varn {

class Machine;
struct DoorConfig;
struct CallerInfo;
class TimeLimit;

inline constexpr int kStatusRow = 25;
// The door's window is the rows above it.
inline constexpr int kWindowBottom = kStatusRow - 1;
inline constexpr int kStatusTitleCentre = 40;
inline constexpr int kStatusTimeColumn = 74;
// Writing column 80 of the screen's last row would scroll the whole screen.
inline constexpr int kStatusLastColumn = 79;
inline constexpr std::string_view kHelpLine =
    " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";

class StatusLine {
 public:
  StatusLine(Machine& machine, const DoorConfig& config, const CallerInfo& caller, const std::string& programName,
             const TimeLimit& timeLimit, AdapterKind adapter)
      : machine_(machine),
        config_(config),
        caller_(caller),
        programName_(programName),
        timeLimit_(timeLimit),
        adapter_(adapter) {}

  // Draws what changed (all of it after Reset or the help line); false when
  // no minute is left, with the row closed and the console's window back, so
  // that the time-out ending's text lands where it belongs.
  [[nodiscard]] bool Update();
  void ToggleHelp();
  bool HelpShowing() const { return helpShowing_; }
  // At the start: the line drawn whole at the first update, no help showing.
  void Reset() {
    fullRedraw_ = true;
    helpShowing_ = false;
  }

 private:
  // Drawing on row 25 with the full screen as the window.
  struct SavedScreen {
    int column, row;
    std::uint8_t attr;
  };
  SavedScreen Open();
  void Close(const SavedScreen& saved);
  void Text(int column, std::string_view text);

  Machine& machine_;
  const DoorConfig& config_;
  const CallerInfo& caller_;
  const std::string& programName_;
  const TimeLimit& timeLimit_;
  AdapterKind adapter_;
  bool fullRedraw_ = true;
  bool helpShowing_ = false;
  int lastSecondsShown_ = 999;
};

}  // namespace varn
