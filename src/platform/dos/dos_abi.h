// The PC's DOS and BIOS vocabulary, spelled once for both sides of it: the
// interrupt vectors, the function codes in AH/AX and their answers, for the
// services the software PC answers (dos_services.cpp) and the door's calls of
// them (multitasker, video, the key wait's time slice). The serial side's is
// serial_abi.h.
#pragma once

#include <array>
#include <cstdint>

namespace varn {

// ---- Vectors ---------------------------------------------------------------

inline constexpr std::uint8_t kVideoInt = 0x10;
inline constexpr std::uint8_t kEquipmentInt = 0x11;
inline constexpr std::uint8_t kSystemInt = 0x15;  // DESQview's API rides on it
inline constexpr std::uint8_t kDosInt = 0x21;
inline constexpr std::uint8_t kDosIdleInt = 0x28;
inline constexpr std::uint8_t kMultiplexInt = 0x2F;

// ---- INT 21h ---------------------------------------------------------------

inline constexpr std::uint8_t kGetVersion = 0x30;  // AH
// AX=2B01h (set date) with CX:DX = 'DESQ': DESQview's presence test.
inline constexpr std::uint16_t kDesqviewTest = 0x2B01;
inline constexpr std::uint16_t kDesqviewCx = 0x4445;  // 'DE'
inline constexpr std::uint16_t kDesqviewDx = 0x5351;  // 'SQ'
inline constexpr std::uint16_t kDesqviewVersion = 0x0252;  // BX of the answer: BH major, BL minor, 2.82
inline constexpr std::uint16_t kTrueVersion = 0x3306;
// AL=FFh: the date refused (no DESQview), and how DOS 5+ answers AX=3306h.
inline constexpr std::uint8_t kDosInvalid = 0xFF;
// DOS versions: OS/2 1.x and 2.x report 10 and 20; AX=3306h exists from 5.
inline constexpr std::uint8_t kOs2Dos1 = 10;
inline constexpr std::uint8_t kOs2Dos2 = 20;
inline constexpr std::uint8_t kFirstTrueVersionDos = 5;
inline constexpr std::uint8_t kLastTrueVersionDos = 9;
inline constexpr std::uint16_t kWindowsNtVersion = 0x3205;  // BL.BH of AX=3306h: 5.50

// ---- INT 2Fh ---------------------------------------------------------------

inline constexpr std::uint16_t kWindowsCheck = 0x1600;
// AL of AX=1600h when no enhanced-mode Windows runs.
inline constexpr std::array<std::uint8_t, 4> kNoWindows{0x00, 0x01, 0x80, 0xFF};
inline constexpr std::uint16_t kReleaseTimeSlice = 0x1680;

// ---- INT 15h: DESQview's API -----------------------------------------------

inline constexpr std::uint16_t kDvBeginCritical = 0x101A;
inline constexpr std::uint16_t kDvPause = 0x1000;
inline constexpr std::uint16_t kDvEndCritical = 0x1025;

// ---- INT 10h and INT 11h ---------------------------------------------------

inline constexpr std::uint8_t kSetMode = 0x00;         // AH
inline constexpr std::uint8_t kSetCursorShape = 0x01;  // AH
inline constexpr std::uint8_t kGetMode = 0x0F;         // AH
inline constexpr std::uint8_t kAlternateSelect = 0x12;  // AH, with BL the subfunction
inline constexpr std::uint8_t kEgaInformation = 0x10;   // BL; BX comes back changed on EGA/VGA
inline constexpr std::uint16_t kFontInfo = 0x1130;      // AX; BH=0 the current font
inline constexpr std::uint8_t kEgaMemory256K = 0x03;
inline constexpr std::uint16_t kEgaSwitchesVga = 0x0009;
inline constexpr std::uint16_t kHiddenCursor = 0x2000;  // CX: bit 5 of the start line
// The equipment word's initial video mode: 11b is 80x25 monochrome.
inline constexpr std::uint16_t kEquipmentVideoMask = 0x0030;
inline constexpr std::uint16_t kEquipmentMono80 = 0x0030;

}  // namespace varn
