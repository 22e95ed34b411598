/*
 * Ties the UARTs, the interrupt controllers and the resident INT 14h drivers to one shared line.
 * Port access goes over the bus, while INT 14h calls go to whichever driver currently owns the
 * interrupt. Line events and Schedule decide in which round a UART is served; ServeRound serves
 * those due, then delivers the interrupts that are pending.
 */
#include "platform/devices/serial_hardware.h"

#include <algorithm>
#include <utility>

namespace varn {

SerialHardware::SerialHardware(VectorTable& vectors, Clock& clock, DeliverCall deliver)
    : clock_(clock), deliver_(std::move(deliver)) {
  pics_.MapOn(bus_);
  for (int i = 0; i < kUarts; ++i) {
    const auto at = static_cast<std::size_t>(i);
    uarts_[at] = std::make_unique<Uart>(UartChip::k16550);
    bus_.Map(kStandardPortTable.base[at], Uart::kRegisterCount, uarts_[at].get());
    uarts_[at]->ConnectIrq(&pics_.Irq(kStandardPortTable.irq[at]));
    uarts_[at]->ConnectQueue(this, i);
  }
  vectors.Set(kSerialInt, [this](Registers& regs) { Int14(regs); });
}

SerialHardware::~SerialHardware() = default;

void SerialHardware::InstallResident(std::unique_ptr<FossilDriver> fossil, std::unique_ptr<DigiDriver> digi) {
  fossil_ = std::move(fossil);
  digi_ = std::move(digi);
  // With both drivers installed FOSSIL answers first, until a call to Int14 names the other.
  owner_ = fossil_ ? Int14Owner::kFossil : digi_ ? Int14Owner::kDigi : Int14Owner::kNone;
  if (fossil_) fossil_->Attach(line_);
  if (digi_) digi_->Attach(line_);
}

void SerialHardware::AttachLine(Line* line) {
  // The old line is told to forget this listener before the pointer is replaced, so it must still
  // exist here.
  if (line_) line_->SetListener(nullptr);
  line_ = line;
  if (line_) line_->SetListener(this);
  LineEvent();
  for (auto& u : uarts_) u->ConnectLine(line);
  if (fossil_) fossil_->Attach(line);
  if (digi_) digi_->Attach(line);
}

void SerialHardware::RemapUart(int index, std::uint16_t base, int irq) {
  Uart* u = uarts_[static_cast<std::size_t>(index)].get();
  // Map only adds a range, so without this the UART would keep answering at its old ports as well.
  bus_.Unmap(u);
  bus_.Map(base, Uart::kRegisterCount, u);
  u->ConnectIrq(&pics_.Irq(irq));
}

// Refuses a base whose eight ports touch a controller's: 1Ah covers 1Ah to 21h and fails. The
// newest mapping wins, so a UART there would hide the controller. On refusal nothing has changed.
bool SerialHardware::PlaceCallerUart(int comNumber, std::uint16_t base, int irq) {
  if (comNumber < 1 || comNumber > kUarts || irq < 0 || irq >= kIrqCount) return false;
  const auto covers = [base](std::uint16_t port) {
    return port >= base && port - base < Uart::kRegisterCount;
  };
  for (std::uint16_t pic : {kPicPrimaryCommand, kPicPrimaryMask, kPicSecondaryCommand, kPicSecondaryMask})
    if (covers(pic)) return false;
  RemapUart(comNumber - 1, base, irq);
  return true;
}

void SerialHardware::Int14(Registers& regs) {
  // A call that only one driver's programs make picks the owner, which then keeps the calls that
  // follow. AH=06h counts as DigiBoard only with AL=FFh, since FOSSIL uses 06h to set DTR.
  if (fossil_ && digi_) {
    const auto ah = static_cast<FossilFunction>(regs.ah());
    if (ah == FossilFunction::kDriverInfo || ah == FossilFunction::kInitialise)
      owner_ = Int14Owner::kFossil;
    else if (regs.ah() == static_cast<std::uint8_t>(DigiFunction::kInformation) && regs.al() == kDigiInfoName)
      owner_ = Int14Owner::kDigi;
  }
  if (owner_ == Int14Owner::kFossil) {
    if (!fossil_->Call(regs)) regs.ax = kUnsupported;
  } else if (owner_ == Int14Owner::kDigi) {
    digi_->Call(regs);
  } else {
    regs.ax = kUnsupported;
  }
}

void SerialHardware::Schedule(int slot, std::int64_t round) {
  // The earliest round wins: asking for 50 when 40 is already due leaves 40.
  auto& due = dueRound_[static_cast<std::size_t>(slot)];
  due = std::min(due, round);
  nextRound_ = std::min(nextRound_, round);
}

void SerialHardware::LineEvent() {
  lineEvent_ = true;
  for (auto& u : uarts_) u->NoteLineEvent();
  dueRound_.fill(round_);
  nextRound_ = round_;
}

void SerialHardware::ServeRound() {
  if (round_ >= nextRound_) {
    // One clock reading at most, however many UARTs are served.
    SerialTime time(round_, &clock_);
    // The flag is taken before serving, so an event raised meanwhile is kept for a later pass.
    const bool lineEvent = std::exchange(lineEvent_, false);
    for (std::size_t i = 0; i < uarts_.size(); ++i) {
      if (dueRound_[i] > round_) continue;
      // Cleared before Serve, or a round scheduled from inside it would be lost.
      dueRound_[i] = kNever;
      uarts_[i]->Serve(time, lineEvent);  // may schedule it again
    }
    // Schedule can only lower this value, so it is worked out afresh from what is still due.
    nextRound_ = *std::min_element(dueRound_.begin(), dueRound_.end());
  }
  for (int n = 0; n < kMaxDeliveriesPerRound && pics_.AnyRequest(); ++n) {
    const auto vector = pics_.AcknowledgeNext();
    // A latched request may still be blocked by a level in service or by a masked cascade.
    if (!vector) break;
    deliver_(*vector);
  }
}

}  // namespace varn
