// The two PCBOARD.SYS readers: fixed fields of the first 128-byte block, texts
// without a length byte, numbers little-endian (PCBoard 12 times in MBF).
#include "door/startup/pcboard_sys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "door/startup/drop_file_common.h"
#include "door/startup/mbf.h"
#include "door/startup/startup_error.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "platform/text/numbers.h"

namespace varn {

namespace {

using Block = std::array<std::uint8_t, kPcboardBlockSize>;

// PCBoard 14/15 layout.
struct Pcb15Layout {
  static constexpr std::size_t kGraphics = 11;
  static constexpr std::size_t kSpeed = 13, kSpeedWidth = 5;
  static constexpr std::size_t kLocalText = 18, kLocalTextWidth = 5;
  static constexpr std::size_t kFirstName = 25, kFirstNameWidth = 15;
  static constexpr std::size_t kFullName = 84, kFullNameWidth = 25;
  static constexpr std::size_t kMinutesLeft = 109;
  static constexpr std::size_t kPort = 125;
  static constexpr std::size_t kFlags = 127;
  static constexpr std::uint8_t kFlagRip = 0x02;
};

// PCBoard 12 layout.
struct Pcb12Layout {
  static constexpr std::size_t kSpeedCode = 10;
  static constexpr std::size_t kName = 14, kNameWidth = 25;
  static constexpr std::size_t kGraphics = 57;
  static constexpr std::size_t kTimeA = 72, kTimeC = 76, kTimeB = 80;
};

constexpr std::string_view kPcb15FileName = "PCBoard.Sys";
constexpr std::string_view kPcb15OpenFailure = "... Unable to open pcboard.sys file...";
constexpr std::string_view kPcb12FileName = "PCBOARD.SYS";
constexpr std::string_view kPcb12OpenFailure = "Can't read system file PCBOARD.SYS";

// PCBoard callers get the level of a normal user; PCBoard 12's none at all.
constexpr std::uint16_t kPcb15SecurityLevel = 50;
constexpr int kMaxPcb12Minutes = 255;
constexpr double kSecondsAMinute = 60.0;

// The block, or the reader's message when the file will not open. A file too
// short for the block is a read error: its fields cannot be told.
Block ReadBlock(Machine& machine, const DoorConfig& config, std::string_view fileName,
                std::string_view openFailure) {
  const std::string name = config.DropFilePath + std::string(fileName);
  const auto file = OpenStartupFile(machine, name);
  if (!file) StartupError(machine, openFailure, {name});
  Block block{};
  const std::size_t got = file->ReadAt(0, block.data(), block.size());
  if (got != block.size())
    RaiseRuntimeError(name, "read error: " + DecimalText(got) + " of the 128 bytes of the caller's block");
  return block;
}

std::string Field(const Block& block, std::size_t offset, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(block.data()) + offset, width);
}

bool IsPad(char c) { return c == ' ' || c == '\0'; }

// Pads (space, NUL) go from both ends, but one character always stays.
std::string TrimPads(std::string text) {
  while (text.size() > 1 && IsPad(text.front())) text.erase(0, 1);
  while (text.size() > 1 && IsPad(text.back())) text.pop_back();
  return text;
}

std::int32_t DigitNumber(std::uint8_t c) { return ParseNumber(std::string(1, static_cast<char>(c))); }

void ReadPcboard1415(Machine& machine, DoorConfig& config, CallerInfo& caller, bool ripFlag) {
  using L = Pcb15Layout;
  const Block block = ReadBlock(machine, config, kPcb15FileName, kPcb15OpenFailure);

  const std::string fullName = Field(block, L::kFullName, L::kFullNameWidth);
  const std::size_t space = fullName.find(' ');
  caller.FirstName = TrimPads(Field(block, L::kFirstName, L::kFirstNameWidth));
  caller.LastName = TrimPads(space == std::string::npos ? fullName : fullName.substr(space + 1));

  std::int32_t port = DigitNumber(block[L::kPort]);
  std::string speedText = Field(block, L::kSpeed, L::kSpeedWidth);
  while (!speedText.empty() && speedText.back() == ' ') speedText.pop_back();
  std::int32_t speed = ParseNumber(speedText);
  if (Field(block, L::kLocalText, L::kLocalTextWidth) == "Local") speed = 0;
  if (speed == 0) port = 0;

  // "Y" is ANSI; "N", "7" and anything unknown are plain text, which every
  // terminal shows.
  int graphics = block[L::kGraphics] == 'Y' ? 2 : 0;
  if (ripFlag && (block[L::kFlags] & L::kFlagRip) != 0) graphics = 4;

  config.PortNumber = LowByte(port);
  caller.BaudRate = speed;
  caller.GraphicsLevel = static_cast<std::uint8_t>(graphics + 1);
  caller.TimeLeft = static_cast<std::int16_t>(block[L::kMinutesLeft] | (block[L::kMinutesLeft + 1] << 8));
  caller.SecurityLevel = kPcb15SecurityLevel;
  caller.LocalMode = speed == 0 || port == 0;
}

MbfSingle MbfAt(const Block& block, std::size_t offset) {
  return {block[offset], block[offset + 1], block[offset + 2], block[offset + 3]};
}

struct SpeedCode {
  std::string_view code;  // compared with as many bytes as it has
  std::int32_t baud;
};

// Tested in this order; each code that matches overwrites the one before.
constexpr std::array kPcb12Speeds = {
    SpeedCode{"12", 1200}, SpeedCode{"2", 2400},   SpeedCode{"4", 4800},
    SpeedCode{"9", 9600},  SpeedCode{"19", 19200},
};
constexpr std::int32_t kPcb12DefaultSpeed = 300;
constexpr char kPcb12LocalCode = 'L';

}  // namespace

void ReadPcboard14(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  ReadPcboard1415(machine, config, caller, false);
}

void ReadPcboard15(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  ReadPcboard1415(machine, config, caller, true);
}

void ReadPcboard12(Machine& machine, DoorConfig& config, CallerInfo& caller) {
  using L = Pcb12Layout;
  caller.SecurityLevel = 0;
  caller.LocalMode = false;
  const Block block = ReadBlock(machine, config, kPcb12FileName, kPcb12OpenFailure);

  // Words separated by spaces or NULs: the first is the first name, the rest
  // run together as the last name.
  caller.FirstName.clear();
  caller.LastName.clear();
  bool inLast = false;
  for (const char c : Field(block, L::kName, L::kNameWidth)) {
    if (IsPad(c)) {
      inLast = true;
      continue;
    }
    (inLast ? caller.LastName : caller.FirstName).push_back(c);
  }

  const std::string code = Field(block, L::kSpeedCode, 2);
  caller.BaudRate = kPcb12DefaultSpeed;
  for (const SpeedCode& s : kPcb12Speeds)
    if (code.compare(0, s.code.size(), s.code) == 0) caller.BaudRate = s.baud;
  if (code[0] == kPcb12LocalCode) caller.LocalMode = true;

  caller.GraphicsLevel = block[L::kGraphics] == '0' ? kGraphicsPlain : kGraphicsAnsi;

  const double a = std::trunc(MbfToDouble(MbfAt(block, L::kTimeA)));
  const double b = std::trunc(MbfToDouble(MbfAt(block, L::kTimeB)));
  const double c = std::trunc(MbfToDouble(MbfAt(block, L::kTimeC)));
  // A negative result (a limit already passed) means no time left, not a
  // count that later code would have to guard against.
  const double minutes = std::round((a + c - b) / kSecondsAMinute);
  caller.TimeLeft =
      static_cast<std::int16_t>(std::clamp(minutes, 0.0, static_cast<double>(kMaxPcb12Minutes)));
}

}  // namespace varn
