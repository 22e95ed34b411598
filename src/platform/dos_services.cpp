#include "platform/dos_services.h"

#include "platform/machine.h"

namespace varn {

// Filled in with the door layer's services.
void InstallDosBiosServices(Machine&) {}

}  // namespace varn
