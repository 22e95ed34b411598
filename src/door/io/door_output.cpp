// Output to the caller's terminal (ANSI through CallerOutput, remote part
// first) and the same effect on the local console, through the door's tee;
// the colour operations with their SGR choice.
#include "door/io/door_output.h"

#include <string>

#include "door/io/door.h"
#include "platform/devices/console.h"
#include "platform/machine/machine.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"

namespace varn {

namespace {

constexpr int kMaxForeground = 31;
constexpr int kMaxBackground = 7;
constexpr int kBannerNameRow = 10;
constexpr int kBannerTextRow = 12;
constexpr int kBannerTextColumn = 26;
constexpr std::string_view kBannerText = "Local screen mode turned off.";

// An SGR colour parameter (30-37, 40-47: always two digits) on the end of body.
void AppendColourCode(std::string& body, int code) {
  body += static_cast<char>('0' + code / 10);
  body += static_cast<char>('0' + code % 10);
}

}  // namespace

std::string ForegroundSgr(int colour, int currentForeground, int currentBackground) {
  if (colour == 7 && currentBackground == 0) return "0";
  const SgrPrefix& prefix = ChooseSgrPrefix(colour, currentForeground);
  std::string body(prefix.text);
  AppendColourCode(body, kAnsiForeground[colour % 8]);
  if (prefix.reset && currentBackground != 0) {
    body += ';';
    AppendColourCode(body, kAnsiBackground[currentBackground]);
  }
  return body;
}

std::string BackgroundSgr(int colour, int currentForeground) {
  if (currentForeground == 7 && colour == 0) return "0";
  std::string body;
  AppendColourCode(body, kAnsiBackground[colour]);
  return body;
}

std::string ColourSgr(int foreground, int background, int currentForeground) {
  if (foreground == 7 && background == 0) return "0";
  const SgrPrefix& prefix = ChooseSgrPrefix(foreground, currentForeground);
  std::string body(prefix.text);
  AppendColourCode(body, kAnsiForeground[foreground % 8]);
  if (!(prefix.reset && background == 0)) {
    body += ';';
    AppendColourCode(body, kAnsiBackground[background]);
  }
  return body;
}

std::string FullColourSgr(int foreground, int background) {
  if (foreground == 7 && background == 0) return "0";
  const ColourClass kind = ClassOf(foreground);
  std::string body = "0;";
  if (kind == ColourClass::kBright || kind == ColourClass::kBrightBlink) body += "1;";
  if (kind == ColourClass::kBlink || kind == ColourClass::kBrightBlink) body += "5;";
  AppendColourCode(body, kAnsiForeground[foreground % 8]);
  if (background != 0) {
    body += ';';
    AppendColourCode(body, kAnsiBackground[background]);
  }
  return body;
}

int Door::WhereX() const { return screen_.console().WhereX(); }
int Door::WhereY() const { return screen_.console().WhereY(); }

void Door::DoorWrite(std::string_view text) { tee_.Write(text); }

void Door::DoorWriteLn(std::string_view text) { tee_.WriteLn(text); }

void Door::DoorWriteChar(std::uint8_t c) { tee_.WriteByte(c); }

void Door::ShowFileBlock(std::string_view block) { tee_.WriteBlock(block); }

void Door::DoorClearScreen() {
  tee_.Caller("\x1b[2J");
  Console& console = screen_.console();
  if (screen_.DisplayOn()) {
    console.ClearScreen();
    return;
  }
  screen_.SetForeground(records_.config.StatusForeground);
  screen_.SetBackground(records_.config.StatusBackground);
  console.ClearScreen();
  const std::string_view name = records_.programName;
  console.GotoXY((Console::kColumns - static_cast<int>(name.size())) / 2, kBannerNameRow);
  console.Write(name);
  console.GotoXY(kBannerTextColumn, kBannerTextRow);
  console.Write(kBannerText);
  console.GotoXY(1, 1);
}

void Door::DoorClearEol() {
  tee_.Caller("\x1b[K");
  screen_.console().ClearEol();
}

void Door::DoorGotoXY(int column, int row) {
  if (tee_.ToCaller())
    output_.Send(std::string(1, ascii::kEsc) + "[" + DecimalText(row) + ";" + DecimalText(column) + "f");
  screen_.console().GotoXY(column, row);
}

void Door::SendColourInFull(int foreground, int background) {
  if (screen_.DisplayOn()) {
    screen_.SetForeground(foreground);
    screen_.SetBackground(background);
  }
  tee_.CallerSgr(FullColourSgr(foreground, background));
  records_.textAttr.foreground = foreground;
  records_.textAttr.background = background;
  records_.textAttr.callerUnknown = false;
}

void Door::DoorSetForeground(int colour) {
  if (colour < 0 || colour > kMaxForeground) return;
  if (records_.textAttr.callerUnknown) return SendColourInFull(colour, records_.textAttr.background);
  if (colour == records_.textAttr.foreground) return;
  if (screen_.DisplayOn()) screen_.SetForeground(colour);
  tee_.CallerSgr(ForegroundSgr(colour, records_.textAttr.foreground, records_.textAttr.background));
  records_.textAttr.foreground = colour;
}

void Door::DoorSetBackground(int colour) {
  if (colour < 0 || colour > kMaxBackground) return;
  if (records_.textAttr.callerUnknown) return SendColourInFull(records_.textAttr.foreground, colour);
  if (colour == records_.textAttr.background) return;
  if (screen_.DisplayOn()) screen_.SetBackground(colour);
  records_.textAttr.background = colour;
  tee_.CallerSgr(BackgroundSgr(colour, records_.textAttr.foreground));
}

void Door::DoorSetColour(int foreground, int background) {
  if (foreground < 0 || foreground > kMaxForeground || background < 0 || background > kMaxBackground) return;
  if (records_.textAttr.callerUnknown) return SendColourInFull(foreground, background);
  const bool foregroundDiffers = foreground != records_.textAttr.foreground;
  const bool backgroundDiffers = background != records_.textAttr.background;
  if (!foregroundDiffers && !backgroundDiffers) return;
  if (!foregroundDiffers) return DoorSetBackground(background);
  if (!backgroundDiffers) return DoorSetForeground(foreground);
  if (screen_.DisplayOn()) {
    screen_.SetForeground(foreground);
    screen_.SetBackground(background);
  }
  tee_.CallerSgr(ColourSgr(foreground, background, records_.textAttr.foreground));
  records_.textAttr.foreground = foreground;
  records_.textAttr.background = background;
}

}  // namespace varn
