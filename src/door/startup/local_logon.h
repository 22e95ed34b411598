// The local logon: with no drop file to read, the person at the BBS machine's
// keyboard (usually the sysop trying the door) is asked for a name.
#pragma once

#include <string>

#include "door/startup/caller_record.h"
#include "door/startup/door_config.h"

namespace varn {

class Machine;

void LocalLogon(Machine& machine, DoorConfig& config, CallerInfo& caller);

// The three lines of the logon's box, in code page 437 line-drawing characters.
std::string LocalLogonBoxTop();
std::string LocalLogonBoxMiddle();
std::string LocalLogonBoxBottom();

}  // namespace varn
