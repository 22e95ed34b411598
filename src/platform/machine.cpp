#include "platform/machine.h"

#include <stdexcept>

#include "platform/dos_services.h"

namespace varn {

Machine::Machine(std::unique_ptr<Clock> clock, std::unique_ptr<FileSystem> files, MachineSettings settings)
    : clock_(std::move(clock)), files_(std::move(files)), settings_(std::move(settings)) {
  InstallDosBiosServices(*this);
}

Machine::~Machine() = default;

void Machine::Int(std::uint8_t vector, Registers& regs) {
  ServiceInterrupts();
  if (const auto& handler = vectors_.Get(vector)) handler(regs);
}

void Machine::EnableInterrupts() {
  interruptsEnabled_ = true;
}

void Machine::ServiceInterrupts() {
  if (!interruptsEnabled_ || servicing_) return;
  servicing_ = true;
  try {
    for (auto& source : interruptSources_) source();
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

std::uint8_t Machine::ReadKey() {
  while (!keyboard_.KeyWaiting()) {
    if (!host_) throw std::logic_error("ReadKey with an empty keyboard and no host");
    host_->Wait(10);
  }
  return keyboard_.Take();
}

void Machine::Delay(int ms) {
  if (host_) host_->Flush();
  clock_->Delay(ms);
}

void Machine::Idle(int maxMs) {
  if (host_) host_->Wait(maxMs);
}

void Machine::Flush() {
  if (host_) host_->Flush();
}

void Machine::LogLine(std::string_view line) {
  if (host_) host_->LogLine(line);
}

}  // namespace varn
