// The DOS and BIOS services the programs call by interrupt: DOS version and true
// version (21h), DESQview (21h AX=2B01h, 15h), Windows (2Fh), the idle calls
// (28h, 2Fh AX=1680h), video (10h) and the equipment word (11h). Their answers
// come from MachineSettings.
#pragma once

namespace varn {

class Machine;
void InstallDosBiosServices(Machine& machine);

}  // namespace varn
