#include "platform/dos/dos_services.h"

#include "platform/dos/dos_abi.h"

namespace varn {

namespace {

void DosServices(const MachineSettings& s, Registers& regs) {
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

void MultiplexServices(const DosServiceParts& parts, Registers& regs) {
  if (regs.ax == kWindowsCheck) {
    regs.set_al(parts.settings.windowsAl);
  } else if (regs.ax == kReleaseTimeSlice) {
    parts.releaseTimeSlice();
    regs.set_al(0x00);  // supported
  }
}

void SystemServices(const DosServiceParts& parts, Registers& regs) {
  // Only DESQview's pause gives the processor away; its API bracket calls
  // (begin/end critical) have nothing to do here.
  if (regs.ax == kDvPause && parts.settings.desqview) parts.releaseTimeSlice();
}

void VideoServices(const MachineSettings& s, Console& console, Registers& regs) {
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

void InstallDosBiosServices(const DosServiceParts& parts) {
  VectorTable& v = parts.vectors;
  const MachineSettings& s = parts.settings;
  Console& console = parts.console;
  v.Set(kVideoInt, [&s, &console](Registers& r) { VideoServices(s, console, r); });
  v.Set(kEquipmentInt, [&s](Registers& r) { r.ax = s.equipmentWord; });
  v.Set(kSystemInt, [parts](Registers& r) { SystemServices(parts, r); });
  v.Set(kDosInt, [&s](Registers& r) { DosServices(s, r); });
  v.Set(kDosIdleInt, [release = parts.releaseTimeSlice](Registers&) { release(); });
  v.Set(kMultiplexInt, [parts](Registers& r) { MultiplexServices(parts, r); });
}

}  // namespace varn
