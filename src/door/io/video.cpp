/*
 * Queries and sets the display through BIOS interrupts, keeping no state: the caller holds the
 * kind from DetectAdapterKind and passes it back, and NormalCursor sizes the cursor from
 * CharacterHeight.
 */
#include "door/io/video.h"

#include "platform/devices/cpu.h"
#include "platform/dos/dos_abi.h"
#include "platform/machine/machine.h"

namespace varn {

namespace {

constexpr int kMdaHeight = 14;
constexpr int kCgaHeight = 8;

// An EGA or VGA BIOS overwrites BX with its answer; an older one leaves it as sent, which is how
// the caller tells them apart.
Registers EgaInformation(Machine& machine) {
  Registers regs;
  regs.set_ah(kAlternateSelect);
  regs.bx = kEgaInformation;
  machine.Int(kVideoInt, regs);
  return regs;
}

}  // namespace

AdapterKind DetectAdapterKind(Machine& machine) {
  if (EgaInformation(machine).bx != kEgaInformation) {
    // Asked again as the original did; BH = 0 means a colour display.
    return EgaInformation(machine).bh() == 0 ? AdapterKind::kEgaVgaColour : AdapterKind::kEgaVgaMono;
  }
  // No EGA or VGA answered, so the equipment word's video bits decide: only the 80-column mono
  // value gives kMonochrome, the rest kColour.
  Registers regs;
  machine.Int(kEquipmentInt, regs);
  return (regs.ax & kEquipmentVideoMask) == kEquipmentMono80 ? AdapterKind::kMonochrome
                                                             : AdapterKind::kColour;
}

int CharacterHeight(Machine& machine, AdapterKind kind) {
  switch (kind) {
    case AdapterKind::kMonochrome:
      return kMdaHeight;
    case AdapterKind::kColour:
      return kCgaHeight;
    default: {
      Registers regs;
      regs.ax = kFontInfo;
      regs.bx = 0;  // BH=0: the current font
      machine.Int(kVideoInt, regs);
      return regs.cx;
    }
  }
}

void HideCursor(Machine& machine) {
  Registers regs;
  regs.set_ah(kSetCursorShape);
  regs.cx = kHiddenCursor;
  machine.Int(kVideoInt, regs);
}

void NormalCursor(Machine& machine, AdapterKind kind) {
  const int height = CharacterHeight(machine, kind);
  Registers regs;
  regs.set_ah(kSetCursorShape);
  regs.set_ch(static_cast<std::uint8_t>(height - 2));
  regs.set_cl(static_cast<std::uint8_t>(height - 1));
  machine.Int(kVideoInt, regs);
}

int GetVideoMode(Machine& machine) {
  Registers regs;
  regs.set_ah(kGetMode);
  machine.Int(kVideoInt, regs);
  // AH returns the column count, so only AL is the mode.
  return regs.al();
}

void SetVideoMode(Machine& machine, int mode) {
  Registers regs;
  regs.set_ah(kSetMode);
  regs.set_al(static_cast<std::uint8_t>(mode));
  machine.Int(kVideoInt, regs);
}

}  // namespace varn
