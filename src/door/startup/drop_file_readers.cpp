// The eight text drop-file readers: each takes the lines the door needs from
// its BBS package's file and skips the rest; the formats are the packages'.
#include "door/startup/drop_file_readers.h"

#include <string>

#include "door/startup/drop_file_common.h"
#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/text/numbers.h"
#include "platform/text/text_case.h"

namespace varn {

namespace {

// Turns a BBS's drop file into the caller's record, plus the config fields that the file
// overrides, such as the port number. A reader opens its file through OpenDropFile, which does not
// come back when the open fails, then picks values by fixed line number. Lines past the end read
// as empty, so a short file gives zeros and empty texts and no error. Numbers are narrowed to the
// width of their field. Some readers infer a local run from a zero port or speed, while others
// take it from a line of its own.
constexpr DropFileLayout kChainTxt{"chain.txt", "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\""};
constexpr DropFileLayout kInfoBbs{"info.bbs", "Opening file \"info.bbs\"", "Error in opening \"info.bbs\""};
constexpr DropFileLayout kCallinfoBbs{"callinfo.bbs", "Opening file \"Callinfo.bbs\".",
                                    "Error in opening \"Callinfo.bbs\""};
constexpr DropFileLayout kDoorSys{"DOOR.SYS", "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS"};
constexpr DropFileLayout kSfdoorsDat{"SFDOORS.DAT", "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT"};
constexpr DropFileLayout kJumperDat{"JUMPER.DAT", "Opening JUMPER.DAT", "Cannot open JUMPER.DAT"};
constexpr DropFileLayout kTribbsSys{"TRIBBS.SYS", "Opening TRIBBS.SYS", "Cannot open TRIBBS.SYS"};

// INFO.BBS keeps only this much of the caller's name line.
constexpr std::size_t kInfoBbsNameLength = 25;
constexpr int kSecondsAMinute = 60;

// A port text such as COM1 names the port by its 4th character alone.
std::int32_t FourthCharacterNumber(std::string_view line) {
  // "COM1" and "COM1:" both give 1. A shorter line gives 0, and the length test also keeps substr
  // from throwing on a start past the end.
  return line.size() >= 4 ? ParseNumber(line.substr(3, 1)) : 0;
}

void SetName(CallerInfo& caller, std::string_view name) {
  auto [first, last] = SplitCallerName(name);
  caller.FirstName = std::move(first);
  caller.LastName = std::move(last);
}

// True for an empty text too, so ChainSecondsLeft also drops a bare trailing point: "3600." reads
// as 3600.
bool AllDigits(std::string_view text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::uint16_t ChainSecondsLeft(std::string_view line) {
  std::string_view text = TrimSpaces(line);
  // The decimals are dropped, whatever their count: the door counts whole
  // seconds. A text that is no number at all reads as 0.
  const std::size_t dot = text.find('.');
  // "3600.00" is cut to "3600". When something other than digits follows the point, the text stays
  // whole and ParseNumber judges all of it.
  if (dot != std::string_view::npos && AllDigits(text.substr(dot + 1))) text = text.substr(0, dot);
  return LowUWord(ParseNumber(text));
}

void ReadDorinfoDef(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  // QuickBBS writes graphics code 1 for ANSI colour.
  if (config.BbsType == BbsKind::kQuick) config.GraphicsOneIsColor = true;
  // Starts as remote; a zero port or a zero speed below turns it to local, and nothing turns it
  // back.
  caller.LocalMode = false;
  // Node 1 opens DORINFO1.DEF, so config.Node must be settled before this reader runs. The layout
  // holds only views, so name and failure have to be variables that outlive the OpenDropFile call.
  const std::string name = "DORINFO" + DecimalText(config.Node) + ".DEF";
  const std::string failure = "Can't open " + name;
  const DropFileLines lines = OpenDropFile(machine, config, {name, {}, failure});

  config.PortNumber = LowByte(FourthCharacterNumber(lines.Line(4)));
  if (config.PortNumber == 0) caller.LocalMode = true;

  // "2400 BAUD,N,8,1": the speed ends two characters before the word BAUD.
  const std::string speedLine = UpCase(lines.Line(5));
  const std::size_t baud = speedLine.find("BAUD");
  std::string_view speed;
  // In "2400 BAUD,N,8,1" the word is at index 5, so the first 4 characters are kept. The test for
  // 2 leaves at least one character and keeps baud - 1 from wrapping. Without the word, speed
  // stays empty, reads as 0 and makes the run local.
  if (baud != std::string::npos && baud >= 2) speed = std::string_view(speedLine).substr(0, baud - 1);
  if (!speed.empty() && speed.front() == ' ') speed.remove_prefix(1);
  caller.BaudRate = ParseNumber(speed);
  if (caller.BaudRate == 0) caller.LocalMode = true;

  caller.FirstName = lines.Line(7);
  caller.LastName = lines.Line(8);
  // The file's code 1 becomes level 2, or level 3 when GraphicsOneIsColor is set.
  caller.GraphicsLevel = LowByte(TrimmedNumber(lines.Line(10)) + 1 + (config.GraphicsOneIsColor ? 1 : 0));
  caller.SecurityLevel = LowUWord(TrimmedNumber(lines.Line(11)));
  caller.TimeLeft = LowWord(TrimmedNumber(lines.Line(12)));
}

void ReadChainTxt(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  const DropFileLines lines = OpenDropFile(machine, config, kChainTxt);
  SetName(caller, lines.Line(2));
  caller.SecurityLevel = LowUWord(LineNumber(lines.Line(11)));
  // Only an exact "0" means plain; any other text, an empty line included, gives ANSI.
  caller.GraphicsLevel = lines.Line(14) == "0" ? kGraphicsPlain : kGraphicsAnsi;
  // The file has its own flag for a local run, so neither the port nor the speed is consulted.
  caller.LocalMode = lines.Line(15) == "0";
  // 16 bits of seconds make at most 1092 minutes, which fits the signed field. Part minutes are
  // dropped: 3599 seconds give 59.
  caller.TimeLeft = static_cast<std::int16_t>(ChainSecondsLeft(lines.Line(16)) / kSecondsAMinute);
  caller.BaudRate = LineNumber(lines.Line(20));
  config.PortNumber = LowByte(LineNumber(lines.Line(21)));
  // The BBS and sysop names in the file replace those config held, even when the lines are empty.
  config.BbsName = lines.Line(22);
  auto [first, last] = SplitCallerName(lines.Line(23));
  config.SysopFirstName = std::move(first);
  config.SysopLastName = std::move(last);
}

void ReadInfoBbs(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  const DropFileLines lines = OpenDropFile(machine, config, kInfoBbs);
  // The cut comes before the split, so the first name and the space count towards the 25
  // characters. A shorter line passes whole.
  SetName(caller, std::string_view(lines.Line(1)).substr(0, kInfoBbsNameLength));
  caller.BaudRate = LineNumber(lines.Line(2));
  config.PortNumber = LowByte(LineNumber(lines.Line(3)));
  caller.SecurityLevel = LowUWord(LineNumber(lines.Line(4)));
  caller.LocalMode = UpCase(lines.Line(5)) == "TRUE";
  caller.TimeLeft = LowWord(LineNumber(lines.Line(7)));
  caller.GraphicsLevel = lines.Line(8) == "TRUE" ? kGraphicsAnsi : kGraphicsPlain;
}

void ReadCallinfoBbs(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  const DropFileLines lines = OpenDropFile(machine, config, kCallinfoBbs);
  SetName(caller, lines.Line(1));
  caller.SecurityLevel = LowUWord(LineNumber(lines.Line(4)));
  caller.TimeLeft = LowWord(LineNumber(lines.Line(5)));
  caller.GraphicsLevel = UpCase(lines.Line(6)) == "COLOR" ? kGraphicsAnsi : kGraphicsPlain;
  caller.LocalMode = UpCase(lines.Line(28)) != "REMOTE";
  config.PortNumber = LowByte(FourthCharacterNumber(lines.Line(29)));
  caller.BaudRate = LineNumber(lines.Line(31));
}

void ReadDoorSys(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  const DropFileLines lines = OpenDropFile(machine, config, kDoorSys);
  // "COM1:": drop "COM", then the colon after the digit.
  std::string port = lines.Line(1);
  // erase limits its count to the text, so a line of three characters or fewer becomes empty and
  // reads as port 0, a local run.
  port.erase(0, 3);
  // "1:" becomes "1"; the size test lets a port written without the colon, "COM1", pass as it is.
  if (port.size() >= 2) port.erase(1, 1);
  config.PortNumber = LowByte(ParseNumber(port));
  caller.LocalMode = config.PortNumber == 0;
  caller.BaudRate = LineNumber(lines.Line(5));
  SetName(caller, UpCase(lines.Line(10)));
  caller.SecurityLevel = LowUWord(LineNumber(lines.Line(15)));
  caller.TimeLeft = LowWord(LineNumber(lines.Line(19)));
  const std::string& graphics = lines.Line(20);
  caller.GraphicsLevel = graphics == "GR" ? kGraphicsAnsi : graphics == "RIP" ? kGraphicsRip : kGraphicsPlain;
}

void ReadSfdoorsDat(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  const DropFileLines lines = OpenDropFile(machine, config, kSfdoorsDat);
  SetName(caller, UpCase(lines.Line(2)));
  caller.BaudRate = LineNumber(lines.Line(5));
  caller.LocalMode = caller.BaudRate == 0;
  config.PortNumber = LowByte(LineNumber(lines.Line(6)));
  caller.LocalMode = config.PortNumber == 0;  // the port decides, not the speed
  caller.TimeLeft = LowWord(LineNumber(lines.Line(7)));
  caller.GraphicsLevel = UpCase(lines.Line(10)) == "TRUE" ? kGraphicsAnsi : kGraphicsPlain;
  caller.SecurityLevel = LowUWord(LineNumber(lines.Line(11)));
}

void ReadJumperDat(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  caller.LocalMode = false;
  // No line of this file is read for a level, so it is fixed here and does not keep what the
  // record held.
  caller.SecurityLevel = 0;
  const DropFileLines lines = OpenDropFile(machine, config, kJumperDat);
  caller.FirstName = lines.Line(5);
  caller.LastName = lines.Line(6);
  caller.TimeLeft = LowWord(LineNumber(lines.Line(8)));
  config.PortNumber = LowByte(LineNumber(lines.Line(9)));
  if (config.PortNumber == 0) caller.LocalMode = true;
  caller.BaudRate = LineNumber(lines.Line(10));
  if (caller.BaudRate == 0) caller.LocalMode = true;
  caller.GraphicsLevel = kGraphicsPlain;
  if (lines.Line(15) == "TRUE" && lines.Line(16) == "FALSE") caller.GraphicsLevel = kGraphicsAscii;
  if (lines.Line(16) == "TRUE") caller.GraphicsLevel = kGraphicsAnsi;
}

void ReadTribbsSys(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  caller.LocalMode = false;
  caller.SecurityLevel = 0;
  const DropFileLines lines = OpenDropFile(machine, config, kTribbsSys);
  SetName(caller, UpCase(lines.Line(2)));
  caller.GraphicsLevel = lines.Line(6) == "Y" ? kGraphicsAnsi : kGraphicsPlain;
  caller.TimeLeft = LowWord(LineNumber(lines.Line(7)));
  // The file's node number replaces the one config held until now.
  config.Node = LowByte(LineNumber(lines.Line(11)));
  config.PortNumber = LowByte(LineNumber(lines.Line(12)));
  if (config.PortNumber == 0) caller.LocalMode = true;
  caller.BaudRate = LineNumber(lines.Line(13));
  if (caller.BaudRate == 0) caller.LocalMode = true;
  // The locked port speed, which the door's port then keeps to.
  caller.BaudRate = LineNumber(lines.Line(14));
  config.LockedBaud = caller.BaudRate;
  if (caller.BaudRate == 0) caller.LocalMode = true;
}

}  // namespace varn
