// Who is calling: filled once at start-up from LORD's INFO.<node>, a BBS drop
// file chosen by BbsType, or the local logon.
#pragma once

#include <string>

#include "door/startup/caller_record.h"
#include "door/startup/door_config.h"

namespace varn {

class Machine;

void LoadCallerInfo(Machine& machine, DoorConfig& config, CallerInfo& caller);

// The name of LORD's IGM drop file for the program's first argument ("info.1").
std::string IgmDropFileName(Machine& machine);

// True when LORD's IGM drop file is there and names a port and a speed (lines
// 9 and 10 both non-zero), so the run will have a caller on the line; false
// for a local run, no such file, or one that does not read. The host decides
// by it, before the door starts, where the caller and the console go.
bool IgmDropFileNamesACaller(Machine& machine);

// True when LoadCallerInfo, run now, would ask at the local keyboard: no IGM
// drop file, and BbsType LOCAL.
bool LocalLogonComesNext(Machine& machine, const DoorConfig& config);

}  // namespace varn
