/*
 * Backs the real-mode megabyte with one zeroed heap block and builds words and NUL-ended texts
 * from single-byte accesses, so an offset past FFFFh wraps within its segment.
 */
#include "platform/devices/cpu.h"

#include <new>

namespace varn {

Memory::Memory() : bytes_(static_cast<std::uint8_t*>(std::calloc(kSize, 1))) {
  if (!bytes_) throw std::bad_alloc();
}

// Low byte first: bytes 34h, 12h give 1234h.
std::uint16_t Memory::Read16(std::uint16_t seg, std::uint16_t off) const {
  return static_cast<std::uint16_t>(Read8(seg, off) | (Read8(seg, static_cast<std::uint16_t>(off + 1)) << 8));
}

// Without a NUL in the first maxLength bytes, the text comes back cut there.
std::string Memory::ReadText(std::uint16_t seg, std::uint16_t off, std::size_t maxLength) const {
  std::string text;
  for (std::size_t i = 0; i < maxLength; ++i) {
    const std::uint8_t c = Read8(seg, static_cast<std::uint16_t>(off + i));
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

void Memory::WriteText(std::uint16_t seg, std::uint16_t off, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    Write8(seg, static_cast<std::uint16_t>(off + i), static_cast<std::uint8_t>(text[i]));
  Write8(seg, static_cast<std::uint16_t>(off + text.size()), 0);
}

}  // namespace varn
