// The readers of the line-based drop files that other BBS packages write, one
// a format, each run by LoadCallerInfo when its BbsType is set.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/startup/caller_record.h"
#include "door/startup/door_config.h"

namespace varn {

class Machine;

void ReadDorinfoDef(Machine& machine, DoorConfig& config, CallerInfo& caller);   // QUICK, RBBS
void ReadChainTxt(Machine& machine, DoorConfig& config, CallerInfo& caller);     // WWIV
void ReadInfoBbs(Machine& machine, DoorConfig& config, CallerInfo& caller);      // PHOENIX
void ReadCallinfoBbs(Machine& machine, DoorConfig& config, CallerInfo& caller);  // DORINFO1
void ReadDoorSys(Machine& machine, DoorConfig& config, CallerInfo& caller);      // DOORSYS
void ReadSfdoorsDat(Machine& machine, DoorConfig& config, CallerInfo& caller);   // SPITFIRE
void ReadJumperDat(Machine& machine, DoorConfig& config, CallerInfo& caller);    // 2AM
void ReadTribbsSys(Machine& machine, DoorConfig& config, CallerInfo& caller);    // TRIBBS

// CHAIN.TXT's seconds left ("3600.00" as WWIV writes it; whole seconds and
// other decimal counts read the same way), in 16 bits.
std::uint16_t ChainSecondsLeft(std::string_view line);

}  // namespace varn
