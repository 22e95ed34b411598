// The calls a program makes to give up its time slice, as a watcher hooked into
// the vectors sees them (the way a DOS debugging TSR would).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace varn {

class Machine;

enum class IdleCall : std::uint8_t {
  kDosIdle,           // INT 28h
  kReleaseTimeSlice,  // INT 2Fh AX=1680h
  kDesqviewBegin,     // INT 15h AX=101Ah
  kDesqviewPause,     // INT 15h AX=1000h
  kDesqviewEnd,       // INT 15h AX=1025h
};

struct IdleCallLog {
  std::vector<IdleCall> calls;
  // Run after each recorded call, before the service itself: a test advances
  // its manual clock or types a key here.
  std::function<void(IdleCall)> onCall;
  int Count(IdleCall call) const;
};

// Hooks INT 15h, 28h and 2Fh in front of the installed services; the log lives
// as long as the machine's vectors hold the hooks.
std::shared_ptr<IdleCallLog> RecordIdleCalls(Machine& machine);

}  // namespace varn
