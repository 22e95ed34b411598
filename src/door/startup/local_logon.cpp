// The local logon: a boxed title, a prompt naming the sysop, typed names in
// capitals, and the fixed values of a local run.
#include "door/startup/local_logon.h"

#include "door/startup/drop_file_common.h"
#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/runtime/line_input.h"
#include "platform/text/numbers.h"
#include "platform/text/text_case.h"

namespace varn {

namespace {

// Code page 437 box drawing.
constexpr char kCornerTopLeft = '\xDA';
constexpr char kCornerTopRight = '\xBF';
constexpr char kCornerBottomLeft = '\xC0';
constexpr char kCornerBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
// Odd, like the title's 11 characters, so that the space around the title halves evenly. A width
// or title that breaks this leaves the middle line one character short.
constexpr std::size_t kBoxInside = 31;
constexpr std::string_view kTitle = "Local Logon";

constexpr std::int16_t kLocalMinutes = 120;
constexpr std::uint16_t kLocalSecurityLevel = 255;

std::string ReadTypedLine(Machine& machine, LineInput& input) {
  machine.console().Write(">");
  return input.ReadLine(machine);
}

}  // namespace

std::string LocalLogonBoxTop() {
  return kCornerTopLeft + std::string(kBoxInside, kHorizontal) + kCornerTopRight;
}

std::string LocalLogonBoxMiddle() {
  // (31 - 11) / 2 gives 10 spaces a side; with the title and both edges the line is 33 characters,
  // as wide as the top and bottom.
  const std::string margin((kBoxInside - kTitle.size()) / 2, ' ');
  return kVertical + margin + std::string(kTitle) + margin + kVertical;
}

std::string LocalLogonBoxBottom() {
  return kCornerBottomLeft + std::string(kBoxInside, kHorizontal) + kCornerBottomRight;
}

void LocalLogon(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  // An argument of "3" selects node 3; one that gives no positive number leaves config.Node alone.
  const std::int32_t node = ParseNumber(machine.Arg(1));
  if (node > 0) config.Node = LowByte(node);
  caller.LocalMode = true;

  StartupLine(machine, "");
  StartupLine(machine, LocalLogonBoxTop());
  StartupLine(machine, LocalLogonBoxMiddle());
  StartupLine(machine, LocalLogonBoxBottom());
  StartupLine(machine, "");
  StartupLine(machine, "Please enter your name below (or leave blank for " + config.SysopFirstName + " " +
                           config.SysopLastName + "):");

  LineInput input;
  const std::string typed = ReadTypedLine(machine, input);
  // A blank answer stands for the sysop named in the prompt. config keeps those names in their own
  // case, so they are put in capitals here, as typed names are before the split.
  if (typed.empty()) {
    caller.FirstName = UpCase(config.SysopFirstName);
    caller.LastName = UpCase(config.SysopLastName);
  } else {
    auto [first, last] = SplitCallerName(UpCase(typed));
    caller.FirstName = std::move(first);
    caller.LastName = std::move(last);
    // A single typed word fills only the first name, so the last name is asked for once; a blank
    // answer there leaves it empty.
    if (caller.LastName.empty()) {
      StartupLine(machine, "Please enter your last name:");
      caller.LastName = UpCase(ReadTypedLine(machine, input));
    }
  }

  // BaudRate and PortNumber are not set by this logon and keep the values they came in with.
  caller.GraphicsLevel = kGraphicsAnsi;
  caller.TimeLeft = kLocalMinutes;
  caller.SecurityLevel = kLocalSecurityLevel;
}

}  // namespace varn
