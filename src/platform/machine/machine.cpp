#include "platform/machine/machine.h"

#include <stdexcept>

#include "platform/devices/serial_hardware.h"
#include "platform/dos/dos_services.h"

namespace varn {

Machine::Machine(std::unique_ptr<Clock> clock, std::unique_ptr<FileSystem> files, MachineSettings settings)
    : clock_(std::move(clock)), files_(std::move(files)), settings_(std::move(settings)) {
  InstallDosBiosServices({vectors_, settings_, console_, [this] { ReleaseTimeSlice(); }});
  serial_ = std::make_unique<SerialHardware>(vectors_, *clock_,
                                             [this](std::uint8_t vector) { DeliverHardwareInterrupt(vector); });
  serial_->InstallResident(
      settings_.fossilResident ? std::make_unique<FossilDriver>(
                                     memory_, [this](int ms) { Idle(ms); }, settings_.fossilIdentification)
                               : nullptr,
      settings_.digiResident ? std::make_unique<DigiDriver>(memory_, settings_.digiIdentification) : nullptr);
}

Machine::~Machine() = default;

void Machine::Int(std::uint8_t vector, Registers& regs) {
  ServiceInterrupts();
  if (const auto& handler = vectors_.Get(vector)) handler(regs);
}

void Machine::DisableInterrupts() {
  ServiceInterrupts();
  interruptsEnabled_ = false;
}

void Machine::EnableInterrupts() {
  interruptsEnabled_ = true;
  ServiceInterrupts();
}

void Machine::DeliverHardwareInterrupt(std::uint8_t vector) {
  const bool flag = interruptsEnabled_;
  interruptsEnabled_ = false;
  Registers regs;
  try {
    if (const auto& handler = vectors_.Get(vector)) handler(regs);
  } catch (...) {
    interruptsEnabled_ = flag;
    throw;
  }
  interruptsEnabled_ = flag;
}

void Machine::AttachCallerLine(Line* line) { serial_->AttachLine(line); }

void Machine::ServeDevices() {
  servicing_ = true;
  try {
    serial_->ServeRound();
  } catch (...) {
    servicing_ = false;
    throw;
  }
  servicing_ = false;
}

bool Machine::KeyPressed() {
  if (!keyboard_.KeyWaiting() && host_) host_->Poll();
  return keyboard_.KeyWaiting();
}

bool Machine::InputCannotChange() {
  return host_ && serial_->Quiet() && !keyboard_.KeyWaiting() && host_->LookedJustNow();
}

std::uint8_t Machine::ReadKey() {
  while (!keyboard_.KeyWaiting()) {
    if (!host_) throw std::logic_error("ReadKey with an empty keyboard and no host");
    IdleState waiting;
    waiting.waitingForKey = true;
    host_->Idle(waiting);
  }
  return keyboard_.Take();
}

void Machine::Delay(int ms) {
  if (host_) host_->Flush();
  clock_->Delay(ms);
  if (host_) host_->TakeInput();
}

void Machine::Idle(int maxMs) {
  if (host_) host_->Wait(maxMs);
}

void Machine::ReleaseTimeSlice() {
  if (!host_) return;
  IdleState state = idle_;
  // A key already in the buffer (typed during an earlier idle call of the same
  // time-slice release, say) is not something to sleep on.
  if (keyboard_.KeyWaiting()) state.waitingForKey = false;
  host_->Idle(state);
}

void Machine::Flush() {
  if (host_) host_->Flush();
}

void Machine::LogLine(std::string_view line) {
  if (host_) host_->LogLine(line);
}

void Machine::LogFailureLine(std::string_view line) {
  if (host_) host_->LogFailureLine(line);
}

}  // namespace varn
