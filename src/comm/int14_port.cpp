#include "comm/int14_port.h"

#include <algorithm>

#include "platform/machine/machine.h"

namespace varn {

Registers CallInt14(Machine& machine, std::uint8_t ah, std::uint8_t al, std::uint16_t dx) {
  Registers regs;
  regs.set_ah(ah);
  regs.set_al(al);
  regs.dx = dx;
  machine.Int(kSerialInt, regs);
  return regs;
}

std::uint16_t StageBlock(Machine& machine, std::string_view bytes) {
  const auto count =
      static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), ProgramBuffers::kBlockSize));
  Memory& memory = machine.memory();
  for (std::uint16_t i = 0; i < count; ++i)
    memory.Write8(ProgramBuffers::kSegment, static_cast<std::uint16_t>(ProgramBuffers::kBlockOffset + i),
                  static_cast<std::uint8_t>(bytes[i]));
  return count;
}

void Int14PortDriver::SendText(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!WaitForRoom()) return;
    const std::uint16_t staged = StageBlock(machine_, bytes);
    Registers regs;
    regs.set_ah(blockFunction_);
    regs.cx = staged;
    regs.es = ProgramBuffers::kSegment;
    (offsetRegister_ == OffsetRegister::kDi ? regs.di : regs.bx) = ProgramBuffers::kBlockOffset;
    regs.dx = portIndex_;
    machine_.Int(kSerialInt, regs);
    if (regs.ax > staged) {
      // AX is no count: the byte loop, each byte with its driver's own wait.
      for (char c : bytes) SendByte(static_cast<std::uint8_t>(c));
      return;
    }
    bytes.remove_prefix(regs.ax);
    if (regs.ax < staged) bytes.remove_prefix(ShortBlock(regs.ax, bytes));
  }
}

}  // namespace varn
