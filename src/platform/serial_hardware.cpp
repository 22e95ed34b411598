#include "platform/serial_hardware.h"

#include "platform/machine.h"

namespace varn {

SerialHardware::SerialHardware(Machine& machine) : machine_(machine) {
  pics_.MapOn(bus_);
  for (int i = 0; i < kUarts; ++i) {
    uarts_[static_cast<std::size_t>(i)] = std::make_unique<Uart>(UartChip::k16550);
    bus_.Map(kUartBases[i], Uart::kRegisterCount, uarts_[static_cast<std::size_t>(i)].get());
    uarts_[static_cast<std::size_t>(i)]->ConnectIrq(&pics_.Irq(kUartIrqs[i]));
  }
  const MachineSettings& s = machine_.settings();
  if (s.fossilResident) fossil_ = std::make_unique<FossilDriver>(machine_, s.fossilIdentification);
  if (s.digiResident) digi_ = std::make_unique<DigiDriver>(machine_, s.digiIdentification);
  owner_ = fossil_ ? Int14Owner::kFossil : digi_ ? Int14Owner::kDigi : Int14Owner::kNone;
  machine_.vectors().Set(kSerialInt, [this](Registers& regs) { Int14(regs); });
}

SerialHardware::~SerialHardware() = default;

void SerialHardware::AttachLine(Line* line) {
  line_ = line;
  for (auto& u : uarts_) u->ConnectLine(line);
  if (fossil_) fossil_->Attach(line);
  if (digi_) digi_->Attach(line);
}

void SerialHardware::RemapUart(int index, std::uint16_t base, int irq) {
  Uart* u = uarts_[static_cast<std::size_t>(index)].get();
  bus_.Unmap(u);
  bus_.Map(base, Uart::kRegisterCount, u);
  u->ConnectIrq(&pics_.Irq(irq));
}

void SerialHardware::Int14(Registers& regs) {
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

void SerialHardware::Service() {
  bool timed = false;
  for (auto& u : uarts_) timed = timed || u->WantsTime();
  if (timed) {
    const std::int64_t now = machine_.clock().MonotonicMs();
    for (auto& u : uarts_) u->Tick(now);
  } else {
    for (auto& u : uarts_) u->TickWithoutTime();
  }
  for (int n = 0; n < kMaxDeliveriesPerRound && pics_.AnyRequest(); ++n) {
    const auto vector = pics_.AcknowledgeNext();
    if (!vector) break;
    machine_.DeliverHardwareInterrupt(*vector);
  }
}

}  // namespace varn
