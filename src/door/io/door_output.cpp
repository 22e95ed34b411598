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

// Colours outside these limits are ignored by the calls below, which also keeps a background
// inside the eight entries of kAnsiBackground. A foreground is a base colour 0-7 plus 8 for bright
// and 16 for blink, so 31 is the highest.
constexpr int kMaxForeground = 31;
constexpr int kMaxBackground = 7;
constexpr int kBannerNameRow = 10;
constexpr int kBannerTextRow = 12;
constexpr int kBannerTextColumn = 26;
constexpr std::string_view kBannerText = "Local screen mode turned off.";

// Cuts the two bytes of "ESC [" and the closing "m", so sgr must already hold one whole sequence;
// substr throws on an empty one.
std::string BodyOf(const SgrText& sgr) {
  const std::string_view sequence = sgr.View();
  return std::string(sequence.substr(2, sequence.size() - 3));
}

// ESC [ body m; a change that leaves 7 on 0 (the normal colours) goes as the
// plain reset, whatever it changes.
template <typename Body>
void PutSequence(SgrText& sgr, bool leavesNormal, Body&& body) {
  sgr.Open();
  if (leavesNormal) {
    sgr.Put('0');
  } else {
    body();
  }
  sgr.Close();
}

// A foreground against the current one, and the background after it where it
// has to go: after a reset (which leaves black) when it is not black, else when
// it changes.
void PutForegroundThenBackground(SgrText& sgr, int foreground, int background, int currentForeground,
                                 bool backgroundChanges) {
  PutSequence(sgr, foreground == 7 && background == 0, [&] {
    // From 12 to 2 on background 1, bright goes to normal: the prefix is "0;" with reset set, and
    // the body becomes "0;32;44". From 7 to 12 on the same background no reset is needed, and
    // "1;31" is enough.
    const SgrPrefix& prefix = ChooseSgrPrefix(foreground, currentForeground);
    sgr.Put(prefix.text);
    sgr.PutCode(kAnsiForeground[foreground % 8]);
    if (prefix.reset ? background != 0 : backgroundChanges) {
      sgr.Put(';');
      sgr.PutCode(kAnsiBackground[background]);
    }
  });
}

}  // namespace

// The false says that the background stays as it is, so its code is sent again only when the
// prefix resets it.
void PutForegroundSgr(SgrText& sgr, int colour, int currentForeground, int currentBackground) {
  PutForegroundThenBackground(sgr, colour, currentBackground, currentForeground, false);
}

// A background code leaves bold and blink alone, so no prefix is needed. The plain reset fits only
// when the foreground is exactly 7, since it would drop any other colour.
void PutBackgroundSgr(SgrText& sgr, int colour, int currentForeground) {
  PutSequence(sgr, currentForeground == 7 && colour == 0, [&] { sgr.PutCode(kAnsiBackground[colour]); });
}

void PutColourSgr(SgrText& sgr, int foreground, int background, int currentForeground) {
  PutForegroundThenBackground(sgr, foreground, background, currentForeground, true);
}

// Needs no current colours, because the leading 0 clears whatever the terminal had. 12 on 1 gives
// "0;1;31;44"; a black background is left out, as the reset already leaves black.
void PutFullColourSgr(SgrText& sgr, int foreground, int background) {
  PutSequence(sgr, foreground == 7 && background == 0, [&] {
    const ColourClass kind = ClassOf(foreground);
    sgr.Put("0;");
    if (kind == ColourClass::kBright || kind == ColourClass::kBrightBlink) sgr.Put("1;");
    if (kind == ColourClass::kBlink || kind == ColourClass::kBrightBlink) sgr.Put("5;");
    sgr.PutCode(kAnsiForeground[foreground % 8]);
    if (background != 0) {
      sgr.Put(';');
      sgr.PutCode(kAnsiBackground[background]);
    }
  });
}

std::string ForegroundSgr(int colour, int currentForeground, int currentBackground) {
  SgrText sgr;
  PutForegroundSgr(sgr, colour, currentForeground, currentBackground);
  return BodyOf(sgr);
}

std::string BackgroundSgr(int colour, int currentForeground) {
  SgrText sgr;
  PutBackgroundSgr(sgr, colour, currentForeground);
  return BodyOf(sgr);
}

std::string ColourSgr(int foreground, int background, int currentForeground) {
  SgrText sgr;
  PutColourSgr(sgr, foreground, background, currentForeground);
  return BodyOf(sgr);
}

std::string FullColourSgr(int foreground, int background) {
  SgrText sgr;
  PutFullColourSgr(sgr, foreground, background);
  return BodyOf(sgr);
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
  // These colours are for the local banner only. textAttr is not touched, because it records what
  // the caller's terminal was told.
  screen_.SetForeground(records_.config.StatusForeground);
  screen_.SetBackground(records_.config.StatusBackground);
  console.ClearScreen();
  const std::string_view name = records_.programName;
  console.GotoXY((Console::kColumns - static_cast<int>(name.size())) / 2, kBannerNameRow);
  console.Write(name);
  console.GotoXY(kBannerTextColumn, kBannerTextRow);
  console.Write(kBannerText);
  // The banner moved the local cursor; it goes back to the top left so that WhereX and WhereY
  // start from there after the clear.
  console.GotoXY(1, 1);
}

void Door::DoorClearEol() {
  tee_.Caller("\x1b[K");
  screen_.console().ClearEol();
}

// The ANSI sequence takes the row first, the console call the column first: column 5, row 12 goes
// out as "ESC [12;5f".
void Door::DoorGotoXY(int column, int row) {
  if (tee_.ToCaller())
    output_.Send(std::string(1, ascii::kEsc) + "[" + DecimalText(row) + ";" + DecimalText(column) + "f");
  screen_.console().GotoXY(column, row);
}

// Each step carries one colour change out on the local screen and in
// TextAttr and puts its sequence on sgr; the caller is sent sgr once, after
// the last step.
void Door::FullColourStep(int foreground, int background, SgrText& sgr) {
  if (screen_.DisplayOn()) {
    screen_.SetForeground(foreground);
    screen_.SetBackground(background);
  }
  PutFullColourSgr(sgr, foreground, background);
  records_.textAttr.foreground = foreground;
  records_.textAttr.background = background;
  // The terminal's colours are known again from here, so later steps can go back to sending only
  // differences.
  records_.textAttr.callerUnknown = false;
}

void Door::ForegroundStep(int colour, SgrText& sgr) {
  if (colour < 0 || colour > kMaxForeground) return;
  TextAttr& attr = records_.textAttr;
  // Tested before the comparison below: with callerUnknown set, a colour equal to the recorded one
  // may still differ from what the terminal shows.
  if (attr.callerUnknown) return FullColourStep(colour, attr.background, sgr);
  if (colour == attr.foreground) return;
  if (screen_.DisplayOn()) screen_.SetForeground(colour);
  // Must run before attr.foreground is changed, since the prefix depends on the old foreground's
  // class.
  PutForegroundSgr(sgr, colour, attr.foreground, attr.background);
  attr.foreground = colour;
}

void Door::BackgroundStep(int colour, SgrText& sgr) {
  if (colour < 0 || colour > kMaxBackground) return;
  TextAttr& attr = records_.textAttr;
  if (attr.callerUnknown) return FullColourStep(attr.foreground, colour, sgr);
  if (colour == attr.background) return;
  if (screen_.DisplayOn()) screen_.SetBackground(colour);
  PutBackgroundSgr(sgr, colour, attr.foreground);
  attr.background = colour;
}

void Door::SendSgr(const SgrText& sgr) {
  // An ignored or unchanged colour leaves sgr empty, and then nothing goes to the caller.
  if (!sgr.empty()) tee_.Caller(sgr.View());
}

void Door::DoorSetForeground(int colour) {
  SgrText sgr;
  ForegroundStep(colour, sgr);
  SendSgr(sgr);
}

void Door::DoorSetBackground(int colour) {
  SgrText sgr;
  BackgroundStep(colour, sgr);
  SendSgr(sgr);
}

// The foreground step sees the background just recorded, so a reset in its prefix puts that
// background back. From 12 on 0 to 2 on 1 the caller gets "ESC [44m" and "ESC [0;32;44m" in one
// send. Unlike in DoorSetColour, a colour out of range drops only its own step.
void Door::DoorSetBackgroundThenForeground(int background, int foreground) {
  SgrText sgr;
  BackgroundStep(background, sgr);
  ForegroundStep(foreground, sgr);
  SendSgr(sgr);
}

void Door::DoorSetColour(int foreground, int background) {
  // Both are checked before anything changes, so one bad colour leaves the other unapplied too.
  if (foreground < 0 || foreground > kMaxForeground || background < 0 || background > kMaxBackground) return;
  TextAttr& attr = records_.textAttr;
  SgrText sgr;
  if (attr.callerUnknown) {
    FullColourStep(foreground, background, sgr);
  } else if (foreground == attr.foreground) {
    // With the foreground equal, the background step finds out whether anything changes at all; if
    // both are equal it adds nothing.
    BackgroundStep(background, sgr);
  } else if (background == attr.background) {
    ForegroundStep(foreground, sgr);
  } else {
    if (screen_.DisplayOn()) {
      screen_.SetForeground(foreground);
      screen_.SetBackground(background);
    }
    // Both changes share one sequence: 7 on 0 to 15 on 1 has the body "1;37;44". attr is updated
    // only afterwards, because the prefix is chosen against the old foreground.
    PutColourSgr(sgr, foreground, background, attr.foreground);
    attr.foreground = foreground;
    attr.background = background;
  }
  SendSgr(sgr);
}

}  // namespace varn
