// The two 8259A programmable interrupt controllers of a PC/AT: the primary at
// 20h/21h (vectors 08h-0Fh) and the secondary at A0h/A1h (vectors 70h-77h),
// cascaded on the primary's IR2. Edge-triggered, fixed priority, as the BIOS
// leaves them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/devices/io_bus.h"
#include "platform/devices/serial_abi.h"

namespace varn {

// The wire a device drives to raise its interrupt request.
class IrqLine {
 public:
  virtual ~IrqLine() = default;
  virtual void Set(bool high) = 0;
};

class Pic8259 : public IoDevice {
 public:
  // Command word bits (data sheet names).
  static constexpr std::uint8_t kIcw1 = 0x10;  // bit 4 on offset 0: initialisation
  static constexpr std::uint8_t kIcw1NeedIcw4 = 0x01;
  static constexpr std::uint8_t kIcw1Single = 0x02;
  static constexpr std::uint8_t kOcw3 = 0x08;  // bit 3 on offset 0 (bit 4 clear)
  static constexpr std::uint8_t kOcw3ReadRegister = 0x02;
  static constexpr std::uint8_t kOcw3ReadIsr = 0x01;
  static constexpr std::uint8_t kOcw2NonSpecificEoi = kPicEndOfInterrupt;
  static constexpr std::uint8_t kOcw2SpecificEoi = 0x60;
  static constexpr std::uint8_t kOcw2RotateNonSpecificEoi = 0xA0;
  static constexpr std::uint8_t kOcw2RotateSpecificEoi = 0xE0;

  Pic8259(std::uint8_t vectorBase, std::uint8_t mask) : vectorBase_(vectorBase), imr_(mask) {}

  std::uint8_t Read(std::uint16_t offset) override;
  void Write(std::uint16_t offset, std::uint8_t value) override;

  // Input line IRn. A rising edge latches the request; a line that falls before
  // the request is acknowledged withdraws it.
  void SetInput(int line, bool high);
  // The highest-priority request that is unmasked and not blocked by one in
  // service, counting the cascade input (IR2) as requesting while the secondary
  // requests. Without a cascade partner extraRequests is 0.
  std::optional<int> HighestRequest(std::uint8_t extraRequests = 0) const;
  // INTA: the request moves to in-service.
  void Acknowledge(int line);

  // Any unmasked request latched: the cheap test before a priority scan.
  bool AnyRequest() const { return (irr_ & ~imr_) != 0; }
  std::uint8_t vectorBase() const { return vectorBase_; }
  std::uint8_t imr() const { return imr_; }
  std::uint8_t irr() const { return irr_; }
  std::uint8_t isr() const { return isr_; }
  int eoiCount() const { return eoiCount_; }

 private:
  void EndOfInterrupt(std::optional<int> level);

  std::uint8_t vectorBase_;
  std::uint8_t imr_;
  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t inputs_ = 0;
  bool readIsr_ = false;
  int initStep_ = 0;  // ICW2.. still expected on offset 1
  std::uint8_t icw1_ = 0;
  int eoiCount_ = 0;
};

class InterruptControllers {
 public:
  // What the BIOS leaves: timer, keyboard, cascade and floppy open on the
  // primary; the real-time clock and the coprocessor line on the secondary.
  static constexpr std::uint8_t kPrimaryPowerOnMask = 0xB8;
  static constexpr std::uint8_t kSecondaryPowerOnMask = 0xDE;

  InterruptControllers();
  void MapOn(IoBus& bus);

  bool AnyRequest() const { return primary_.AnyRequest() || secondary_.AnyRequest(); }
  // IRQ 0-15's wire.
  IrqLine& Irq(int irq) { return lines_[static_cast<std::size_t>(irq)]; }
  // The vector of the highest request, acknowledged on both controllers as the
  // processor's INTA cycles would; nothing when none can be delivered.
  std::optional<std::uint8_t> AcknowledgeNext();

  Pic8259& primary() { return primary_; }
  Pic8259& secondary() { return secondary_; }

 private:
  class Wire : public IrqLine {
   public:
    void Set(bool high) override { pic->SetInput(line, high); }
    Pic8259* pic = nullptr;
    int line = 0;
  };
  std::uint8_t CascadeRequest() const;

  Pic8259 primary_{kPicPrimaryVectors, kPrimaryPowerOnMask};
  Pic8259 secondary_{kPicSecondaryVectors, kSecondaryPowerOnMask};
  std::array<Wire, kIrqCount> lines_;
};

}  // namespace varn
