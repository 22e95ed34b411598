#include "platform/host/host_machine.h"

#include "platform/host/files/posix_files.h"
#include "platform/host/session/wall_clock.h"

namespace varn::host {

std::unique_ptr<Machine> MakeHostMachine(const char* argv0, Sys& sys, DelaySleeper* sleeper) {
  auto clock = std::make_unique<WallClock>(sys);
  clock->SetSleeper(sleeper);
  return std::make_unique<Machine>(std::move(clock),
                                   std::make_unique<PosixFileSystem>(ExecutablePath(argv0, sys), sys));
}

}  // namespace varn::host
