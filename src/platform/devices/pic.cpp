/*
 * Models the 8259A pair as request, in-service and mask bits, bit 0 being the most urgent input. A
 * rising wire latches a request, AcknowledgeNext moves the winner to in-service and gives its
 * vector, and an end-of-interrupt command written to the command port clears it. Until then that
 * level and the less urgent ones stay blocked on that controller.
 */
#include "platform/devices/pic.h"

#include <bit>

namespace varn {

std::uint8_t Pic8259::Read(std::uint16_t offset) {
  if (offset == 1) return imr_;
  return readIsr_ ? isr_ : irr_;
}

void Pic8259::Write(std::uint16_t offset, std::uint8_t value) {
  if (offset == 0) {
    if (value & kIcw1) {
      // Initialisation: the mask is cleared and IR7 is lowest; ICW2 follows.
      icw1_ = value;
      imr_ = 0;
      isr_ = irr_ = 0;
      readIsr_ = false;
      initStep_ = 2;
    } else if (value & kOcw3) {
      if (value & kOcw3ReadRegister) readIsr_ = (value & kOcw3ReadIsr) != 0;
    } else {
      const std::uint8_t command = value & 0xE0;
      // The rotate forms end an interrupt just as the plain ones do; the priorities stay fixed.
      if (command == kOcw2NonSpecificEoi || command == kOcw2RotateNonSpecificEoi)
        EndOfInterrupt(std::nullopt);
      else if (command == kOcw2SpecificEoi || command == kOcw2RotateSpecificEoi)
        EndOfInterrupt(value & 0x07);
    }
    return;
  }
  switch (initStep_) {
    case 2:
      vectorBase_ = value & 0xF8;
      // ICW1 11h walks steps 2, 3, 4 and back to 0; 13h, a single controller, skips 3. At step 0 a
      // write to offset 1 sets the mask.
      initStep_ = (icw1_ & kIcw1Single) ? ((icw1_ & kIcw1NeedIcw4) ? 4 : 0) : 3;
      return;
    case 3:
      initStep_ = (icw1_ & kIcw1NeedIcw4) ? 4 : 0;
      return;
    case 4:
      initStep_ = 0;
      return;
    default:
      imr_ = value;
  }
}

// Without a level, 14h in service becomes 14h & 13h = 10h, ending IR2 and keeping IR4; with
// nothing in service it stays 0.
void Pic8259::EndOfInterrupt(std::optional<int> level) {
  ++eoiCount_;
  if (level) {
    isr_ &= static_cast<std::uint8_t>(~(1u << *level));
    return;
  }
  // Non-specific: the highest-priority level in service (the lowest bit) ends.
  isr_ &= static_cast<std::uint8_t>(isr_ - 1);
}

void Pic8259::SetInput(int line, bool high) {
  const auto bit = static_cast<std::uint8_t>(1u << line);
  // A wire held high latches once: after the acknowledge, or after ICW1 clears the requests, it
  // must fall and rise to ask again.
  if (high && !(inputs_ & bit)) irr_ |= bit;
  if (!high) irr_ &= static_cast<std::uint8_t>(~bit);
  inputs_ = high ? (inputs_ | bit) : (inputs_ & static_cast<std::uint8_t>(~bit));
}

std::optional<int> Pic8259::HighestRequest(std::uint8_t extraRequests) const {
  const std::uint8_t requests = static_cast<std::uint8_t>((irr_ | extraRequests) & ~imr_);
  if (requests == 0) return std::nullopt;  // the common case: nothing to deliver
  // The highest priority is the lowest bit; one in service at that level or
  // a higher one blocks it.
  const int line = std::countr_zero(requests);
  if (isr_ & ((2u << line) - 1)) return std::nullopt;
  return line;
}

void Pic8259::Acknowledge(int line) {
  const auto bit = static_cast<std::uint8_t>(1u << line);
  irr_ &= static_cast<std::uint8_t>(~bit);
  isr_ |= bit;
}

InterruptControllers::InterruptControllers() {
  for (int i = 0; i < kIrqCount; ++i) {
    lines_[static_cast<std::size_t>(i)].pic = i < 8 ? &primary_ : &secondary_;
    lines_[static_cast<std::size_t>(i)].line = i & 7;
  }
}

void InterruptControllers::MapOn(IoBus& bus) {
  bus.Map(kPicPrimaryCommand, 2, &primary_);
  bus.Map(kPicSecondaryCommand, 2, &secondary_);
}

std::uint8_t InterruptControllers::CascadeRequest() const {
  return secondary_.HighestRequest() ? static_cast<std::uint8_t>(1u << kPicCascadeLine) : 0;
}

std::optional<std::uint8_t> InterruptControllers::AcknowledgeNext() {
  const auto line = primary_.HighestRequest(CascadeRequest());
  if (!line) return std::nullopt;
  if (*line == kPicCascadeLine) {
    if (const auto second = secondary_.HighestRequest()) {
      // Both levels go in service, so further secondary requests wait until the primary's IR2 is
      // ended too.
      primary_.Acknowledge(kPicCascadeLine);
      secondary_.Acknowledge(*second);
      return static_cast<std::uint8_t>(secondary_.vectorBase() + *second);
    }
  }
  primary_.Acknowledge(*line);
  return static_cast<std::uint8_t>(primary_.vectorBase() + *line);
}

}  // namespace varn
