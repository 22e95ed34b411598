#include "platform/dos_services.h"

#include <algorithm>
#include <optional>

#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/dos_abi.h"
#include "platform/machine.h"

namespace varn {

namespace {

void DosServices(Machine& machine, Registers& regs) {
  const MachineSettings& s = machine.settings();
  if (regs.ah() == kGetVersion) {
    regs.set_al(s.dosMajor);
    regs.set_ah(s.dosMinor);
    regs.bx = 0xFF00;  // OEM: Microsoft
    regs.cx = 0;
  } else if (regs.ax == kDesqviewTest && regs.cx == kDesqviewCx && regs.dx == kDesqviewDx) {
    if (s.desqview) {
      regs.bx = kDesqviewVersion;
      regs.set_al(0x00);
    } else {
      regs.set_al(kDosInvalid);  // an invalid date: plain DOS refuses it
    }
  } else if (regs.ax == kTrueVersion) {
    if (s.dosMajor >= kFirstTrueVersionDos && s.dosMajor <= kLastTrueVersionDos) {
      regs.bx = s.dosTrueVersion;
      regs.dx = 0;
      regs.set_al(kDosInvalid);  // AL=FFh on return is how DOS 5+ answers it
    } else {
      regs.set_al(kDosInvalid);
    }
  }
}

void MultiplexServices(Machine& machine, Registers& regs) {
  if (regs.ax == kWindowsCheck) {
    regs.set_al(machine.settings().windowsAl);
  } else if (regs.ax == kReleaseTimeSlice) {
    machine.ReleaseTimeSlice();
    regs.set_al(0x00);  // supported
  }
}

void SystemServices(Machine& machine, Registers& regs) {
  // Only DESQview's pause gives the processor away; its API bracket calls
  // (begin/end critical) have nothing to do here.
  if (regs.ax == kDvPause && machine.settings().desqview) machine.ReleaseTimeSlice();
}

void VideoServices(Machine& machine, Registers& regs) {
  const MachineSettings& s = machine.settings();
  Console& console = machine.console();
  if (regs.ah() == kSetMode) {
    console.SetVideoMode(regs.al());
  } else if (regs.ah() == kSetCursorShape) {
    console.SetCursorShape(regs.ch(), regs.cl());
  } else if (regs.ah() == kGetMode) {
    regs.set_al(static_cast<std::uint8_t>(console.VideoMode()));
    regs.set_ah(Console::kColumns);
    regs.set_bh(0);
  } else if (regs.ah() == kAlternateSelect && regs.bl() == kEgaInformation) {
    // Without EGA/VGA the call is unknown to the BIOS and BX comes back as it went.
    if (s.egaVga) {
      regs.set_bh(s.colourDisplay ? 0 : 1);
      regs.set_bl(kEgaMemory256K);
      regs.cx = kEgaSwitchesVga;
    }
  } else if (regs.ax == kFontInfo && s.egaVga) {
    regs.cx = s.fontHeight;
    regs.set_dl(Console::kRows - 1);
  }
}

}  // namespace

void InstallDosBiosServices(Machine& machine) {
  VectorTable& v = machine.vectors();
  v.Set(kVideoInt, [&machine](Registers& r) { VideoServices(machine, r); });
  v.Set(kEquipmentInt, [&machine](Registers& r) { r.ax = machine.settings().equipmentWord; });
  v.Set(kSystemInt, [&machine](Registers& r) { SystemServices(machine, r); });
  v.Set(kDosInt, [&machine](Registers& r) { DosServices(machine, r); });
  v.Set(kDosIdleInt, [&machine](Registers&) { machine.ReleaseTimeSlice(); });
  v.Set(kMultiplexInt, [&machine](Registers& r) { MultiplexServices(machine, r); });
}

int IdleCallLog::Count(IdleCall call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::shared_ptr<IdleCallLog> RecordIdleCalls(Machine& machine) {
  auto log = std::make_shared<IdleCallLog>();
  VectorTable& v = machine.vectors();
  auto hook = [&v, log](std::uint8_t vector, auto classify) {
    InterruptHandler previous = v.Get(vector);
    v.Set(vector, [log, previous, classify](Registers& regs) {
      if (auto call = classify(regs)) {
        log->calls.push_back(*call);
        if (log->onCall) log->onCall(*call);
      }
      if (previous) previous(regs);
    });
  };
  hook(kDosIdleInt, [](const Registers&) -> std::optional<IdleCall> { return IdleCall::kDosIdle; });
  hook(kMultiplexInt, [](const Registers& r) -> std::optional<IdleCall> {
    if (r.ax == kReleaseTimeSlice) return IdleCall::kReleaseTimeSlice;
    return std::nullopt;
  });
  hook(kSystemInt, [](const Registers& r) -> std::optional<IdleCall> {
    if (r.ax == kDvBeginCritical) return IdleCall::kDesqviewBegin;
    if (r.ax == kDvPause) return IdleCall::kDesqviewPause;
    if (r.ax == kDvEndCritical) return IdleCall::kDesqviewEnd;
    return std::nullopt;
  });
  return log;
}

}  // namespace varn
