// The control characters the program names, spelled once: keys the door and
// the line editor act on, and the bytes of the caller's terminal stream.
#pragma once

#include <cstdint>

namespace varn::ascii {

inline constexpr std::uint8_t kNul = 0x00;
inline constexpr std::uint8_t kCtrlA = 0x01;
inline constexpr std::uint8_t kCtrlC = 0x03;
inline constexpr std::uint8_t kBel = 0x07;
inline constexpr std::uint8_t kBs = 0x08;
inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kCtrlK = 0x0B;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kCtrlN = 0x0E;
inline constexpr std::uint8_t kCtrlS = 0x13;
inline constexpr std::uint8_t kCtrlZ = 0x1A;  // DOS's end of a text file
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kDel = 0x7F;

}  // namespace varn::ascii
