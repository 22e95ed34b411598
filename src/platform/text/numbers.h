// Numbers in texts, read as the DOS programs of this system read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varn {

// The strict rule of settings and drop files: leading spaces skipped, an
// optional sign, "$" for hexadecimal; anything else following, nothing at all,
// or a value beyond 32 bits makes 0.
std::int32_t ParseNumber(std::string_view text);

// Stored in a field's width: the low-order bits, as a narrower field keeps them.
inline std::uint8_t LowByte(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
inline std::int16_t LowWord(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }
inline std::uint16_t LowUWord(std::int32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

// The looser reading of a number at the start of a line (a line of INFO.<node>):
// spaces and tabs skipped, then a number (sign, "$" hexadecimal); whatever
// follows its digits is ignored, so "60abc" reads 60. Nothing when the line does
// not start with a number or the value is beyond 32 bits.
std::optional<std::int32_t> ParseLeadingNumber(std::string_view line);

// The one way numbers are written in texts: decimal, as short as possible...
// (One and two digits, the cursor rows and colours of every screen, are
// written without the general conversion.)
inline std::string DecimalText(std::int64_t value) {
  if (value >= 0 && value < 10) return std::string(1, static_cast<char>('0' + value));
  if (value >= 10 && value < 100)
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
  return std::to_string(value);
}
// ...and hexadecimal in capitals, at least minDigits digits (zeros before).
std::string HexText(std::uint32_t value, std::size_t minDigits = 1);

}  // namespace varn
