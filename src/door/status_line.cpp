#include "door/status_line.h"

#include <string>

#include "door/caller_info.h"
#include "door/door_config.h"
#include "door/time_limit.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/numbers.h"

namespace varn {

namespace {
constexpr int kForcedRedraw = 999;
constexpr int kSecondsPerMinute = 60;
}  // namespace

StatusLine::SavedScreen StatusLine::Open() {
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

void StatusLine::Close(const SavedScreen& saved) {
  Console& console = machine_.console();
  console.SetAttr(saved.attr);
  console.SetWindow(1, kWindowBottom);
  console.GotoXY(saved.column, saved.row);
  if (!config_.LocalDisplayOff) NormalCursor(machine_, adapter_);
}

void StatusLine::Text(int column, std::string_view text) {
  Console& console = machine_.console();
  console.GotoXY(column, kStatusRow);
  const int room = kStatusLastColumn - column + 1;
  if (room <= 0) return;
  console.Write(text.substr(0, static_cast<std::size_t>(room)));
}

bool StatusLine::Update() {
  Console& console = machine_.console();
  const SavedScreen saved = Open();
  if (fullRedraw_) {
    console.GotoXY(1, kStatusRow);
    console.ClearEol();
    Text(1, caller_.FirstName + " " + caller_.LastName);
    const std::string title = programName_ +
                              " - Node " + DecimalText(config_.Node);
    Text(kStatusTitleCentre - static_cast<int>(title.size() / 2), title);
    fullRedraw_ = false;
    lastSecondsShown_ = kForcedRedraw;
  }
  const ElapsedTime e = timeLimit_.Elapsed();
  const int left = timeLimit_.MinutesLeft();
  if (left < 1) {
    Close(saved);  // the ending's line end belongs in the 24-row window
    return false;
  }
  // 29:60 means 30 minutes left: the seconds run from 60 down to 1.
  const int minutes = left - 1;
  const int seconds = kSecondsPerMinute - e.seconds;
  if (seconds != lastSecondsShown_) {
    console.GotoXY(kStatusTimeColumn, kStatusRow);
    console.ClearEol();
    Text(kStatusTimeColumn,
               DecimalText(minutes) + ":" + (seconds < 10 ? "0" : "") + DecimalText(seconds));
    lastSecondsShown_ = seconds;
  }
  Close(saved);
  return true;
}

void StatusLine::ToggleHelp() {
  Console& console = machine_.console();
  lastSecondsShown_ = kForcedRedraw;
  const SavedScreen saved = Open();
  console.GotoXY(1, kStatusRow);
  console.ClearEol();
  Text(1, kHelpLine);
  Close(saved);
  if (helpShowing_) {
    fullRedraw_ = true;
    helpShowing_ = false;
  } else {
    helpShowing_ = true;
  }
}

}  // namespace varn
