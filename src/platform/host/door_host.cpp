#include "platform/host/door_host.h"

#include <cstdio>

#include "platform/host/host_machine.h"
#include "platform/host/lines/line_option.h"
#include "platform/host/session/signals.h"

namespace varn::host {

namespace {

Sys& WithSignalHandlers(Sys& sys) {
  InstallSignalHandlers(sys);
  return sys;
}

}  // namespace

DoorHost::DoorHost(Sys& sys, int argc, char** argv)
    : sys_(WithSignalHandlers(sys)), session_(sys), machine_(MakeHostMachine(argv[0], sys, &session_)) {
  for (int i = 1; i < argc; ++i) machine_->args().emplace_back(argv[i]);
  machine_->SetHost(&session_);
}

std::unique_ptr<CallerLine> DoorHost::OpenWiredCallerLine(const char* program) {
  std::unique_ptr<CallerLine> line;
  try {
    line = OpenCallerLine(machine_->args(), sys_);
  } catch (const CallerLineError& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return nullptr;
  }
  WireCallerLine(*line, *machine_, session_);
  return line;
}

}  // namespace varn::host
