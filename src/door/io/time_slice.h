// Giving the processor back while the door waits: the call that the
// multitasker found at program start takes (INT 28h, INT 2Fh AX=1680h, or
// DESQview's pause bracket on INT 15h, when DESQview answered).
#pragma once

#include "door/io/multitasker.h"

namespace varn {

class Machine;

class TimeSlice {
 public:
  // Runs the multitasker detection.
  explicit TimeSlice(Machine& machine);

  MultitaskerKind Kind() const { return kind_; }
  // DoorStart's settling: without /W a DOS 5+ with network gives the plain DOS
  // idle call, and DESQview takes the pause only when it answered its test.
  void Settle(bool networkTimeSlice);
  void Give();

 private:
  Machine& machine_;
  MultitaskerKind kind_;
  bool desqviewAnswered_ = false;
};

}  // namespace varn
