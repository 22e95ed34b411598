// The door settings: built-in defaults, then the command-line switches, then
// the node's control file (one keyword a line), then the /L, /F and /H
// overrides of the drop-file kind.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "door/startup/door_config.h"
#include "door/startup/drop_file_common.h"
#include "door/startup/startup_error.h"
#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/runtime/text_file.h"
#include "platform/text/numbers.h"
#include "platform/text/text_case.h"

namespace varn {

namespace {

// Limits of the control-file name. The whole name and its directory are host
// paths here (a LORD directory under /home/bbs is easily over DOS's 67
// characters), so they are bounded by the host's; the base name and extension
// keep their DOS sizes, which is what /M's suffix counts on.
constexpr std::size_t kMaxControlName = kMaxHostPath;
constexpr std::size_t kMaxDirectory = kMaxHostPath;
constexpr std::size_t kMaxBaseName = 8;
constexpr std::size_t kMaxExtension = 4;  // the dot included
constexpr std::size_t kMaxNameSuffix = 2;
// Each word and the rest of a control-file line.
constexpr std::size_t kMaxWord = 80;

enum class TypeOverride { kKeep, kForceNone, kForceLocal };

// What ReadDoorControl works on: the record, plus the two values that live only
// while it runs.
struct ControlRun {
  Machine& machine;
  DoorConfig& config;
  TypeOverride override = TypeOverride::kKeep;
  std::string nameSuffix;
  bool nodeGiven = false;  // a /N switch was seen
};

// ---- Command-line switches -------------------------------------------------

// One row a switch: its letter, what ReadDoorControl does with it, and its
// line in --help (a switch with no line of its own shares the row before's).
struct Switch {
  char letter;
  void (*apply)(ControlRun& run, const std::string& value);
  std::string_view what;
  std::string_view meaning;
};

constexpr std::array kSwitches = {
    Switch{'B', [](ControlRun& r, const std::string& v) { r.config.LockedBaud = ParseNumber(v); }, "/B<speed>",
           "locked port speed"},
    Switch{'C', [](ControlRun& r, const std::string& v) { r.config.PortNumber = LowByte(ParseNumber(v)); },
           "/C<port>", "port number (1 = COM1)"},
    Switch{'F', [](ControlRun& r, const std::string&) { r.override = TypeOverride::kForceNone; }, "/F, /H",
           "no drop file is read"},
    Switch{'H', [](ControlRun& r, const std::string&) { r.override = TypeOverride::kForceNone; }, {}, {}},
    Switch{'L', [](ControlRun& r, const std::string&) { r.override = TypeOverride::kForceLocal; }, "/L",
           "a local run: the local logon, no drop file"},
    Switch{'M', [](ControlRun& r, const std::string& v) { r.nameSuffix = v.substr(0, kMaxNameSuffix); }, "/M<xy>",
           "up to two characters added to the control file's base name"},
    Switch{'N',
           [](ControlRun& r, const std::string& v) {
             r.config.Node = LowByte(ParseNumber(v));
             r.nodeGiven = true;
           },
           "/N<node>", "node number (else the first argument, when it is 1-255)"},
    Switch{'P',
           [](ControlRun& r, const std::string& v) {
             // Room is kept for the backslash: the path must end in one.
             const std::string dir = v.substr(0, kMaxDoorText);
             r.config.DropFilePath =
                 !dir.empty() && dir.back() == '\\' ? dir : dir.substr(0, kMaxDoorText - 1) + "\\";
           },
           "/P<dir>", "directory of the drop files"},
    Switch{'R', [](ControlRun& r, const std::string&) { r.config.LocalRip = true; }, "/R",
           "RIP graphics in a local run"},
    Switch{'V', [](ControlRun& r, const std::string&) { r.config.LocalDisplayOff = true; }, "/V",
           "nothing drawn on the local screen"},
    Switch{'W', [](ControlRun& r, const std::string&) { r.config.NetworkTimeSlice = true; }, "/W",
           "keep the network time-slice calls"},
};

// LORD starts a door as "<program> <node>": without a /N switch, a first
// argument that is a node number (digits only, 1-255) names the node, so the
// status line and the DORINFO<n>.DEF name agree with LORD's node.
constexpr std::int32_t kHighestNode = 255;

void TakeNodeFromFirstArgument(ControlRun& run) {
  const std::string first = run.machine.Arg(1);
  if (run.nodeGiven || first.empty() || first.size() > 3) return;
  for (const char c : first)
    if (c < '0' || c > '9') return;
  const std::int32_t node = ParseNumber(first);
  if (node >= 1 && node <= kHighestNode) run.config.Node = static_cast<std::uint8_t>(node);
}

void ApplySwitches(ControlRun& run) {
  for (const std::string& argument : run.machine.args()) {
    const std::string arg = UpCase(argument);
    if (arg.size() < 2 || arg[0] != '/') continue;  // the node number, host options
    for (const Switch& s : kSwitches) {
      if (s.letter == arg[1]) {
        s.apply(run, arg.substr(2));
        break;
      }
    }
  }
}

// ---- Control-file lines ----------------------------------------------------

struct ControlLine {
  std::string keyword;  // word 1, upper case
  std::string value1;   // word 2, upper case
  std::string value2;   // word 3, upper case
  std::string rest;     // after word 1, trimmed, case kept
};

bool IsSkipped(std::string_view line) {
  if (line.empty() || line[0] == ';' || (line.size() > 1 && line[1] == ';')) return true;
  return line.find_first_not_of(' ') == std::string_view::npos;
}

// Only the space separates words: a tab belongs to the word it is in.
ControlLine CutLine(std::string_view line) {
  std::size_t pos = 0;
  auto nextWord = [&] {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    return UpCase(line.substr(start, pos - start).substr(0, kMaxWord));
  };
  ControlLine cut;
  cut.keyword = nextWord();
  cut.rest = std::string(TrimSpaces(line.substr(pos)).substr(0, kMaxWord));
  cut.value1 = nextWord();
  cut.value2 = nextWord();
  return cut;
}

struct BbsTypeName {
  std::string_view word;
  BbsKind kind;
};

constexpr std::array kBbsTypeNames = {
    BbsTypeName{"LOCAL", BbsKind::kLocal},       BbsTypeName{"QUICK", BbsKind::kQuick},
    BbsTypeName{"PCB12", BbsKind::kPcb12},       BbsTypeName{"WWIV", BbsKind::kWwiv},
    BbsTypeName{"PCB15", BbsKind::kPcb15},       BbsTypeName{"RBBS", BbsKind::kRbbs},
    BbsTypeName{"PHOENIX", BbsKind::kPhoenix},   BbsTypeName{"DORINFO1", BbsKind::kDorinfo1},
    BbsTypeName{"PCB14", BbsKind::kPcb14},       BbsTypeName{"DOORSYS", BbsKind::kDoorSys},
    BbsTypeName{"SPITFIRE", BbsKind::kSpitfire}, BbsTypeName{"2AM", BbsKind::kTwoAm},
    BbsTypeName{"TRIBBS", BbsKind::kTribbs},
};

void SetPort(ControlRun& r, const ControlLine& l, int index) {
  // The address is written in hexadecimal without the "$" the number rule wants.
  r.config.PortBase[index] = LowUWord(ParseNumber("$" + l.value1));
  r.config.PortIrq[index] = LowByte(ParseNumber(l.value2));
}

// A driver keyword only ever moves the choice up: FOSSIL wins over DIGI, and
// XFOSSIL over both, in whatever order the lines come.
void ChooseDriver(ControlRun& r, DriverKind kind) { r.config.Driver = std::max(r.config.Driver, kind); }

struct Keyword {
  std::string_view word;
  void (*apply)(ControlRun& run, const ControlLine& line);
};

// Compared in this order; the first exact match applies.
constexpr std::array kKeywords = {
    Keyword{"SYSOPFIRST", [](ControlRun& r, const ControlLine& l) { r.config.SysopFirstName = l.rest; }},
    Keyword{"SYSOPLAST", [](ControlRun& r, const ControlLine& l) { r.config.SysopLastName = l.rest; }},
    Keyword{"BBSNAME", [](ControlRun& r, const ControlLine& l) { r.config.BbsName = l.rest; }},
    Keyword{"BBSTYPE",
            [](ControlRun& r, const ControlLine& l) {
              for (const BbsTypeName& name : kBbsTypeNames)
                if (name.word == l.value1) r.config.BbsType = name.kind;
            }},
    Keyword{"STATUS",
            [](ControlRun& r, const ControlLine& l) {
              if (l.value1 == "ON")
                r.config.StatusLineOn = true;
              else if (l.value1 == "OFF")
                r.config.StatusLineOn = false;
              else
                StartupError(r.machine, "Invalid parameter");
            }},
    Keyword{"DIGI", [](ControlRun& r, const ControlLine&) { ChooseDriver(r, DriverKind::kDigi); }},
    Keyword{"FOSSIL", [](ControlRun& r, const ControlLine&) { ChooseDriver(r, DriverKind::kFossil); }},
    Keyword{"XFOSSIL", [](ControlRun& r, const ControlLine&) { ChooseDriver(r, DriverKind::kFossilAsLeft); }},
    Keyword{"LOCKBAUD",
            [](ControlRun& r, const ControlLine& l) { r.config.LockedBaud = ParseNumber(l.value1); }},
    Keyword{"PORT1", [](ControlRun& r, const ControlLine& l) { SetPort(r, l, 0); }},
    Keyword{"PORT2", [](ControlRun& r, const ControlLine& l) { SetPort(r, l, 1); }},
    Keyword{"PORT3", [](ControlRun& r, const ControlLine& l) { SetPort(r, l, 2); }},
    Keyword{"PORT4", [](ControlRun& r, const ControlLine& l) { SetPort(r, l, 3); }},
    Keyword{"STATFORE",
            [](ControlRun& r, const ControlLine& l) {
              r.config.StatusForeground = LowByte(ParseNumber(l.value1));
            }},
    Keyword{"STATBACK",
            [](ControlRun& r, const ControlLine& l) {
              r.config.StatusBackground = LowByte(ParseNumber(l.value1));
            }},
    Keyword{"MAXTIME",
            [](ControlRun& r, const ControlLine& l) { r.config.MaxTime = LowUWord(ParseNumber(l.value1)); }},
    Keyword{"COLOR", [](ControlRun& r, const ControlLine&) { r.config.LocalColor = true; }},
    Keyword{"MONO", [](ControlRun& r, const ControlLine&) { r.config.LocalColor = false; }},
    Keyword{"COLOR1", [](ControlRun& r, const ControlLine&) { r.config.GraphicsOneIsColor = true; }},
    Keyword{"COMPORT", [](ControlRun& r,
                          const ControlLine& l) { r.config.PortNumber = LowByte(ParseNumber(l.value1)); }},
    Keyword{"PAUSECODE", [](ControlRun& r, const ControlLine& l) { r.config.PauseCode = l.rest; }},
};

void ApplyLine(ControlRun& run, std::string_view text) {
  if (IsSkipped(text)) return;
  const ControlLine line = CutLine(text);
  for (const Keyword& keyword : kKeywords) {
    if (keyword.word == line.keyword) {
      keyword.apply(run, line);
      return;
    }
  }
}

}  // namespace

std::string ControlFileName(std::string_view givenName, std::string_view suffix) {
  const std::string_view name = givenName.substr(0, kMaxControlName);
  // "/" ends a directory as well: on this host the LORD directory is a Linux path.
  const std::size_t dirEnd = name.find_last_of("\\:/");
  const std::size_t restStart = dirEnd == std::string_view::npos ? 0 : dirEnd + 1;
  const std::string_view directory = name.substr(0, restStart).substr(0, kMaxDirectory);
  const std::string_view rest = name.substr(restStart);
  const std::size_t dot = rest.find('.');
  const std::string_view base = rest.substr(0, dot).substr(0, kMaxBaseName);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : rest.substr(dot).substr(0, kMaxExtension);
  return std::string(directory) + std::string(base) + std::string(suffix.substr(0, kMaxNameSuffix)) +
         std::string(extension);
}

std::vector<DoorSwitchHelp> DoorSwitchHelpLines() {
  std::vector<DoorSwitchHelp> lines;
  for (const Switch& s : kSwitches)
    if (!s.what.empty()) lines.push_back({s.what, s.meaning});
  return lines;
}

std::string_view BbsTypeWord(BbsKind bbsType) {
  for (const BbsTypeName& name : kBbsTypeNames)
    if (name.kind == bbsType) return name.word;
  return {};
}

void ReadDoorControl(Machine& machine, DoorConfig& config, std::string_view controlFileName) {
  // The port table is the serial layer's, set by the door start before this runs.
  const auto portBase = config.PortBase;
  const auto portIrq = config.PortIrq;
  config = DoorConfig{};
  config.PortBase = portBase;
  config.PortIrq = portIrq;

  ControlRun run{machine, config, TypeOverride::kKeep, {}};
  ApplySwitches(run);
  TakeNodeFromFirstArgument(run);

  const std::string name = ControlFileName(controlFileName, run.nameSuffix);
  auto contents = ReadStartupFile(machine, name);
  if (!contents) contents = ReadStartupFile(machine, kFallbackControlFile);
  if (!contents)
    StartupError(machine, "Configuration file, " + ShownPath(name) + ", is missing!", {name, kFallbackControlFile});

  TextReader reader(std::move(*contents));
  while (!reader.Eof()) ApplyLine(run, reader.ReadLine());

  if (run.override == TypeOverride::kForceNone) config.BbsType = BbsKind::kNone;
  if (run.override == TypeOverride::kForceLocal) config.BbsType = BbsKind::kLocal;
}

}  // namespace varn
