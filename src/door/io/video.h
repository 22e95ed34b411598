// The local video adapter as the BIOS reports it, and the cursor shapes that
// fit its character cell: hidden while the status line draws, and the normal
// underline of the last two scan lines.
#pragma once

#include <cstdint>

namespace varn {

class Machine;

enum class AdapterKind : std::uint8_t {
  kMonochrome = 0,  // MDA
  kColour = 1,      // CGA
  kEgaVgaMono = 2,  // EGA or VGA on a monochrome display
  kEgaVgaColour = 3,
};

// INT 10h AH=12h BL=10h, then the INT 11h equipment word.
AdapterKind DetectAdapterKind(Machine& machine);
// Scan lines of a character: 14 on MDA, 8 on CGA, the BIOS font height on EGA/VGA.
int CharacterHeight(Machine& machine, AdapterKind kind);

void HideCursor(Machine& machine);
void NormalCursor(Machine& machine, AdapterKind kind);

// The BIOS video mode (INT 10h AH=0Fh) and a mode set (AH=00h).
int GetVideoMode(Machine& machine);
void SetVideoMode(Machine& machine, int mode);

}  // namespace varn
