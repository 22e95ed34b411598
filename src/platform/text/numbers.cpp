#include "platform/text/numbers.h"

#include <cstddef>

namespace varn {

namespace {

// Reads sign, optional '$' and digits from text[pos]; returns the value and
// moves pos past what it took, or nothing when no digit came or it overflowed.
std::optional<std::int32_t> ReadNumberAt(std::string_view text, std::size_t& pos) {
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  }
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; pos < text.size(); ++pos, ++digits) {
    const char c = text[pos];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    value = value * base + d;
    // Hexadecimal may fill all 32 bits (as $FFFFFFFF = -1); decimal must fit signed.
    const std::int64_t limit = base == 16 ? 0xFFFFFFFFLL : 0x80000000LL;
    if (value > limit) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  if (base == 10 && !negative && value > 0x7FFFFFFFLL) return std::nullopt;
  std::int32_t result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(result)) : result;
}

}  // namespace

std::int32_t ParseNumber(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const auto value = ReadNumberAt(text, pos);
  if (!value || pos != text.size()) return 0;
  return *value;
}

std::optional<std::int32_t> ParseLeadingNumber(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  const auto value = ReadNumberAt(line, pos);
  return value;
}

std::string HexText(std::uint32_t value, std::size_t minDigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  if (text.size() < minDigits) text.insert(0, minDigits - text.size(), '0');
  return text;
}

}  // namespace varn
