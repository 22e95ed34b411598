#include "door/multitasker.h"

#include <algorithm>
#include <array>

#include "platform/cpu.h"
#include "platform/machine.h"

namespace varn {

namespace {

constexpr std::uint8_t kDosInt = 0x21;
constexpr std::uint8_t kMultiplexInt = 0x2F;
constexpr std::uint8_t kGetVersion = 0x30;
constexpr std::uint16_t kDesqviewTest = 0x2B01;
constexpr std::uint16_t kDesqviewCx = 0x4445;  // 'DE'
constexpr std::uint16_t kDesqviewDx = 0x5351;  // 'SQ'
constexpr std::uint8_t kNoDesqview = 0xFF;
constexpr std::uint16_t kWindowsCheck = 0x1600;
constexpr std::uint16_t kTrueVersion = 0x3306;
constexpr std::uint16_t kWindowsNtVersion = 0x3205;  // 5.50
constexpr std::uint8_t kOs2Dos1 = 10;
constexpr std::uint8_t kOs2Dos2 = 20;
constexpr std::uint8_t kFirstTrueVersionDos = 5;
constexpr std::uint8_t kLastTrueVersionDos = 9;

// AL of INT 2Fh AX=1600h when no enhanced-mode Windows runs.
constexpr std::array<std::uint8_t, 4> kNoWindows{0x00, 0x01, 0x80, 0xFF};

constexpr std::array<std::string_view, 7> kMultitaskerMessages{
    "No Multiplexer Detected", "DESQview Detected", "Windows 3.xx Detected",
    "OS/2 Detected",           "Win/NT Detected",   "Dos 5.0 with Network Detected",
    "Dos 5.0+ Detected",
};

}  // namespace

std::string_view MultitaskerMessage(MultitaskerKind kind) {
  return kMultitaskerMessages[static_cast<std::size_t>(kind) % kMultitaskerMessages.size()];
}

bool DesqviewPresent(Machine& machine) {
  Registers regs;
  regs.ax = kDesqviewTest;
  regs.cx = kDesqviewCx;
  regs.dx = kDesqviewDx;
  machine.Int(kDosInt, regs);
  return regs.al() != kNoDesqview;
}

MultitaskerKind DetectMultitasker(Machine& machine) {
  Registers regs;
  regs.set_ah(kGetVersion);
  machine.Int(kDosInt, regs);
  const std::uint8_t dosMajor = regs.al();
  const bool os2 = dosMajor == kOs2Dos1 || dosMajor == kOs2Dos2;
  const bool desqview = !os2 && DesqviewPresent(machine);
  bool windows = false;
  if (!os2 && !desqview) {
    regs = Registers{};
    regs.ax = kWindowsCheck;
    machine.Int(kMultiplexInt, regs);
    windows = std::find(kNoWindows.begin(), kNoWindows.end(), regs.al()) == kNoWindows.end();
  }
  bool windowsNt = false;
  std::uint8_t trueMajor = 0;
  if (!os2 && !desqview && !windows && dosMajor >= kFirstTrueVersionDos && dosMajor <= kLastTrueVersionDos) {
    regs = Registers{};
    regs.ax = kTrueVersion;
    machine.Int(kDosInt, regs);
    windowsNt = regs.bx == kWindowsNtVersion;
    trueMajor = regs.bl();
  }
  if (desqview) return MultitaskerKind::kDesqview;
  if (windows) return MultitaskerKind::kWindows;
  if (os2) return MultitaskerKind::kOs2;
  if (windowsNt) return MultitaskerKind::kWindowsNt;
  if (trueMajor >= kFirstTrueVersionDos) return MultitaskerKind::kDos5Network;
  return MultitaskerKind::kNone;
}

}  // namespace varn
