// What kind of PC the machine is: the answers its DOS, BIOS and resident drivers
// give. The default is a plain DOS 6.22 on a VGA colour display with a FOSSIL and
// a DigiBoard driver resident.
#pragma once

#include <cstdint>
#include <string>

namespace varn {

struct MachineSettings {
  // INT 21h AH=30h: AL major, AH minor. OS/2 answers 10 or 20.
  std::uint8_t dosMajor = 6;
  std::uint8_t dosMinor = 22;
  // INT 21h AX=3306h: BX = true version (BL major, BH minor); 3205h is Windows NT.
  std::uint16_t dosTrueVersion = 0x1606;
  // INT 21h AX=2B01h CX=4445h DX=5351h: AL other than FFh when DESQview runs.
  bool desqview = false;
  // INT 2Fh AX=1600h: AL as Windows answers; 00h/80h mean not running.
  std::uint8_t windowsAl = 0x00;
  // Video: EGA/VGA present (INT 10h AH=12h BL=10h changes BX), on a colour display
  // (BH = 0), font height from INT 10h AX=1130h; else the INT 11h equipment word.
  bool egaVga = true;
  bool colourDisplay = true;
  std::uint16_t fontHeight = 16;
  std::uint16_t equipmentWord = 0x0020;  // bits 4-5 = 2: 80x25 colour

  // Resident INT 14h drivers and the texts they identify themselves with.
  bool fossilResident = true;
  std::string fossilIdentification = "Linux host FOSSIL driver";
  bool digiResident = true;
  std::string digiIdentification = "Linux host DigiBoard driver";
};

}  // namespace varn
