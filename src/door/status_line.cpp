// The status line on row 25 of the local console (never sent to the caller):
// the caller's name, the title with the node, the time left counting down, and
// the F1 help line in its place.
#include "door/status_line.h"

#include <string>

#include "door/door.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace varn {

namespace {
constexpr int kForcedRedraw = 999;
constexpr int kSecondsPerMinute = 60;
constexpr int kWindowBottom = 24;
}  // namespace

Door::SavedScreen Door::OpenStatusRow() {
  Console& console = machine_.console();
  // The console's own attribute is kept rather than the recorded local colours,
  // so a refresh in the middle of a picture leaves the picture's colours alone.
  SavedScreen saved{console.WhereX(), console.WhereY(), console.Attr()};
  HideCursor(machine_);
  console.SetWindow(1, Console::kRows);
  console.TextColor(config_.StatusForeground);
  console.TextBackground(config_.StatusBackground);
  return saved;
}

void Door::CloseStatusRow(const SavedScreen& saved) {
  Console& console = machine_.console();
  console.SetAttr(saved.attr);
  console.SetWindow(1, kWindowBottom);
  console.GotoXY(saved.column, saved.row);
  if (!config_.LocalDisplayOff) NormalCursor(machine_, adapterKind_);
}

void Door::StatusText(int column, std::string_view text) {
  Console& console = machine_.console();
  console.GotoXY(column, kStatusRow);
  const int room = kStatusLastColumn - column + 1;
  if (room <= 0) return;
  console.Write(text.substr(0, static_cast<std::size_t>(room)));
}

void Door::UpdateStatusLine() {
  Console& console = machine_.console();
  const SavedScreen saved = OpenStatusRow();
  if (fullRedraw_) {
    console.GotoXY(1, kStatusRow);
    console.ClearEol();
    StatusText(1, caller_.FirstName + " " + caller_.LastName);
    const std::string title = std::string(std::string_view(programName_)) +
                              " - Node " + std::to_string(config_.Node);
    StatusText(kStatusTitleCentre - static_cast<int>(title.size() / 2), title);
    fullRedraw_ = false;
    lastSecondsShown_ = kForcedRedraw;
  }
  const ElapsedTime e = timeLimit_.Elapsed();
  const int left = MinutesLeft();
  if (left < 1) {
    CloseStatusRow(saved);  // the ending's line end belongs in the 24-row window
    TimeOutEnding();
  }
  // 29:60 means 30 minutes left: the seconds run from 60 down to 1.
  const int minutes = left - 1;
  const int seconds = kSecondsPerMinute - e.seconds;
  if (seconds != lastSecondsShown_) {
    console.GotoXY(kStatusTimeColumn, kStatusRow);
    console.ClearEol();
    StatusText(kStatusTimeColumn,
               std::to_string(minutes) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds));
    lastSecondsShown_ = seconds;
  }
  CloseStatusRow(saved);
}

void Door::ToggleHelpLine() {
  Console& console = machine_.console();
  lastSecondsShown_ = kForcedRedraw;
  const SavedScreen saved = OpenStatusRow();
  console.GotoXY(1, kStatusRow);
  console.ClearEol();
  StatusText(1, kHelpLine);
  CloseStatusRow(saved);
  if (helpShowing_) {
    fullRedraw_ = true;
    helpShowing_ = false;
  } else {
    helpShowing_ = true;
  }
}

}  // namespace varn
