// The DOS and BIOS services the programs call by interrupt: DOS version and true
// version (21h), DESQview (21h AX=2B01h, 15h), Windows (2Fh), the idle calls
// (28h, 2Fh AX=1680h), video (10h) and the equipment word (11h). Their answers
// come from MachineSettings.
#pragma once

#include <functional>

#include "platform/devices/console.h"
#include "platform/devices/cpu.h"
#include "platform/dos/machine_settings.h"

namespace varn {

// What the services act on: the machine's parts they answer from, and the
// idle call they hand on (the machine's ReleaseTimeSlice). The machine builds
// this from its own members, so the services need nothing of the machine.
struct DosServiceParts {
  VectorTable& vectors;
  const MachineSettings& settings;
  Console& console;
  std::function<void()> releaseTimeSlice;
};

// Installs the handlers at the vectors; the parts must outlive the handlers.
void InstallDosBiosServices(const DosServiceParts& parts);

}  // namespace varn
