#include "door/io/multitasker.h"

#include <algorithm>
#include <array>

#include "platform/devices/cpu.h"
#include "platform/dos/dos_abi.h"
#include "platform/machine/machine.h"

namespace varn {

namespace {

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
  return regs.al() != kDosInvalid;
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
