#include "door/io/status_line.h"

#include <array>
#include <charconv>
#include <string>

#include "door/io/time_limit.h"
#include "door/startup/caller_info.h"
#include "door/startup/door_config.h"
#include "platform/devices/console.h"
#include "platform/machine/machine.h"
#include "platform/text/numbers.h"

namespace varn {

namespace {
constexpr int kForcedRedraw = 999;
constexpr int kSecondsPerMinute = 60;
constexpr std::size_t kTimeTextRoom = 16;  // an int's minutes, ":" and two digits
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
  const TimeLimit::Reading now = timeLimit_.Read();
  const int left = now.minutesLeft;
  // 29:60 means 30 minutes left: the seconds run from 60 down to 1.
  const int seconds = kSecondsPerMinute - now.elapsed.seconds;
  // Within the second already shown nothing on the row changes: the key wait
  // asks at every wait, many times a second in a flood of keys.
  if (!fullRedraw_ && left >= 1 && seconds == lastSecondsShown_) return true;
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
  if (left < 1) {
    Close(saved);  // the ending's line end belongs in the 24-row window
    return false;
  }
  if (seconds != lastSecondsShown_) {
    const int minutes = left - 1;
    console.GotoXY(kStatusTimeColumn, kStatusRow);
    console.ClearEol();
    // M:SS, built in place: it is drawn at every new second.
    std::array<char, kTimeTextRoom> text;
    char* end = std::to_chars(text.data(), text.data() + text.size(), minutes).ptr;
    *end++ = ':';
    if (seconds < 10) *end++ = '0';
    end = std::to_chars(end, text.data() + text.size(), seconds).ptr;
    Text(kStatusTimeColumn, std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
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
