// What the program sees of the processor: the registers handed to and from an
// interrupt, the interrupt flag, the 256-entry vector table and real-mode memory
// for the far pointers that resident drivers hand back.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace varn {

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  std::uint16_t flags = 0;

  static constexpr std::uint16_t kCarryFlag = 0x0001;
  static constexpr std::uint16_t kZeroFlag = 0x0040;

  std::uint8_t al() const { return ax & 0xFF; }
  std::uint8_t ah() const { return ax >> 8; }
  std::uint8_t bl() const { return bx & 0xFF; }
  std::uint8_t bh() const { return bx >> 8; }
  std::uint8_t cl() const { return cx & 0xFF; }
  std::uint8_t ch() const { return cx >> 8; }
  std::uint8_t dl() const { return dx & 0xFF; }
  std::uint8_t dh() const { return dx >> 8; }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
  void set_bh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_cl(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0xFF00) | v); }
  void set_ch(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_dl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
  void set_dh(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0x00FF) | (v << 8)); }
};

// An interrupt service routine: a resident driver, a BIOS or DOS service, or a
// handler the program installed for a hardware interrupt.
using InterruptHandler = std::function<void(Registers&)>;

class VectorTable {
 public:
  const InterruptHandler& Get(std::uint8_t vector) const { return vectors_[vector]; }
  void Set(std::uint8_t vector, InterruptHandler handler) { vectors_[vector] = std::move(handler); }

 private:
  std::array<InterruptHandler, 256> vectors_{};
};

// Real-mode memory, addressed segment:offset, for the records and texts that
// resident drivers expose through far pointers. The megabyte comes zeroed from
// calloc, which hands back untouched pages: a run pays only for the few pages
// its drivers write (a FOSSIL's information record, a text or two).
class Memory {
 public:
  static constexpr std::size_t kSize = 1 << 20;
  Memory();
  static std::size_t Linear(std::uint16_t segment, std::uint16_t offset) {
    return ((static_cast<std::size_t>(segment) << 4) + offset) & (kSize - 1);
  }
  std::uint8_t Read8(std::uint16_t seg, std::uint16_t off) const { return bytes_[Linear(seg, off)]; }
  std::uint16_t Read16(std::uint16_t seg, std::uint16_t off) const;
  void Write8(std::uint16_t seg, std::uint16_t off, std::uint8_t v) { bytes_[Linear(seg, off)] = v; }
  // A NUL-terminated text starting at seg:off, at most maxLength bytes.
  std::string ReadText(std::uint16_t seg, std::uint16_t off, std::size_t maxLength = 255) const;
  void WriteText(std::uint16_t seg, std::uint16_t off, const std::string& text);  // with the NUL

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], Free> bytes_;
};

}  // namespace varn
