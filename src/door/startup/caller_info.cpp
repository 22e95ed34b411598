// Filling the caller record at start-up: LORD's IGM drop file INFO.<node> when
// it is there, else the reader that BbsType selects; then the rules applied to
// every caller (names in capitals, node at least 1, time within MaxTime).
#include "door/startup/caller_info.h"

#include <array>

#include "door/startup/drop_file_common.h"
#include "door/startup/drop_file_readers.h"
#include "door/startup/local_logon.h"
#include "door/startup/pcboard_sys.h"
#include "door/startup/startup_error.h"
#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "platform/text/numbers.h"
#include "platform/text/text_case.h"

namespace varn {

namespace {

struct Dispatch {
  BbsKind kind;
  CallerReader reader;  // nullptr: no reader runs
};

// One row a BbsType value, in value order.
constexpr std::array kDispatch = {
    Dispatch{BbsKind::kNone, nullptr},
    Dispatch{BbsKind::kLocal, LocalLogon},
    Dispatch{BbsKind::kUnnamed, nullptr},
    Dispatch{BbsKind::kQuick, ReadDorinfoDef},
    Dispatch{BbsKind::kPcb12, ReadPcboard12},
    Dispatch{BbsKind::kWwiv, ReadChainTxt},
    Dispatch{BbsKind::kPcb15, ReadPcboard15},
    Dispatch{BbsKind::kRbbs, ReadDorinfoDef},
    Dispatch{BbsKind::kPhoenix, ReadInfoBbs},
    Dispatch{BbsKind::kDorinfo1, ReadCallinfoBbs},
    Dispatch{BbsKind::kPcb14, ReadPcboard14},
    Dispatch{BbsKind::kDoorSys, ReadDoorSys},
    Dispatch{BbsKind::kSpitfire, ReadSfdoorsDat},
    Dispatch{BbsKind::kTwoAm, ReadJumperDat},
    Dispatch{BbsKind::kTribbs, ReadTribbsSys},
};

static_assert([] {
  for (std::size_t i = 0; i < kDispatch.size(); ++i)
    if (static_cast<std::size_t>(kDispatch[i].kind) != i) return false;
  return true;
}());

// LORD writes this file itself, so a line that should hold a number and does not
// means the file is damaged: stopped like any other read error, as the game does
// with the same file's first lines.
std::int32_t IgmInteger(const DropFileLines& lines, std::size_t n, const std::string& name) {
  const auto value = ParseLeadingNumber(lines.Line(n));
  if (!value) RaiseRuntimeError(name, "line " + DecimalText(n) + " is not a number");
  return *value;
}

void ReadIgmDropFile(const std::string& name, const std::string& contents, DoorConfig& config,
                     CallerInfo& caller) {
  const DropFileLines lines(contents);
  caller.GraphicsLevel = LowByte(IgmInteger(lines, 2, name));
  caller.TimeLeft = LowWord(IgmInteger(lines, 5, name));
  caller.FirstName = lines.Line(6);
  caller.LastName.clear();
  config.PortNumber = LowByte(IgmInteger(lines, 9, name));
  caller.BaudRate = IgmInteger(lines, 10, name);
  if (caller.BaudRate == 0 || config.PortNumber == 0) caller.LocalMode = true;
  config.LockedBaud = IgmInteger(lines, 11, name);
}

}  // namespace

std::string IgmDropFileName(Machine& machine) { return "info." + machine.Arg(1); }

bool IgmDropFileNamesACaller(Machine& machine) {
  // A look before the run starts, so it never ends the run: a file that is
  // missing, refused, no regular file or too large reads as no caller here,
  // and the game's and the door's own reads report it.
  const std::string name = IgmDropFileName(machine);
  const std::optional<std::string> contents = machine.files().ReadWhole(name);
  if (!contents) return false;
  const DropFileLines lines(*contents);
  const auto port = ParseLeadingNumber(lines.Line(9));
  const auto speed = ParseLeadingNumber(lines.Line(10));
  // The same test as the reader's: a zero port or speed makes the run local.
  return port && speed && LowByte(*port) != 0 && *speed != 0;
}

bool LocalLogonComesNext(Machine& machine, const DoorConfig& config) {
  return config.BbsType == BbsKind::kLocal &&
         !machine.files().FileExists(IgmDropFileName(machine));
}

void LoadCallerInfo(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  caller.BaudRate = 0;

  const std::string igmName = IgmDropFileName(machine);
  // One that is there but will not open (its permissions, say) ends the run:
  // no other reader may stand in, or the door would serve someone else than
  // LORD's player.
  if (const std::optional<std::string> contents = ReadStartupFile(machine, igmName)) {
    ReadIgmDropFile(igmName, *contents, config, caller);
    config.BbsType = BbsKind::kNone;
  }

  const auto type = static_cast<std::size_t>(config.BbsType);
  if (type < kDispatch.size() && kDispatch[type].reader) kDispatch[type].reader(machine, config, caller);

  caller.FirstName = UpCase(caller.FirstName);
  caller.LastName = UpCase(caller.LastName);
  if (config.Node == 0) config.Node = 1;
  if (static_cast<std::int32_t>(caller.TimeLeft) > static_cast<std::int32_t>(config.MaxTime))
    caller.TimeLeft = static_cast<std::int16_t>(config.MaxTime);
}

}  // namespace varn
