// PCBoard's binary drop file PCBOARD.SYS, in its version 12 layout and its
// version 14/15 layout; the readers use the first 128 bytes.
#pragma once

#include <cstddef>

#include "door/startup/caller_record.h"
#include "door/startup/door_config.h"

namespace varn {

class Machine;

inline constexpr std::size_t kPcboardBlockSize = 128;

void ReadPcboard12(Machine& machine, DoorConfig& config, CallerInfo& caller);  // PCB12
void ReadPcboard14(Machine& machine, DoorConfig& config, CallerInfo& caller);  // PCB14
void ReadPcboard15(Machine& machine, DoorConfig& config, CallerInfo& caller);  // PCB15: RIP flag honoured

}  // namespace varn
