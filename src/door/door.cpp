// The door object of a run: its records, the port interface, and what the
// layer does at program start (the multitasker, in TimeSlice, and video adapter detection).
#include "door/door.h"

#include "comm/com_port.h"
#include "platform/machine.h"

namespace varn {

Door::Door(Machine& machine)
    : machine_(machine),
      comPort_(std::make_unique<ComPort>(machine)),
      output_(*comPort_, [this] { CarrierLostEnding(); }),
      screen_(machine.console(), config_),
      tee_(caller_, output_, screen_),
      timeLimit_(machine.clock()),
      timeSlice_(machine),
      adapterKind_(DetectAdapterKind(machine)),
      status_(machine, config_, caller_, programName_, timeLimit_, adapterKind_),
      keys_(machine, *comPort_, caller_, config_, timeSlice_, timeLimit_,
            KeyWait::Actions{[this] { CarrierLostEnding(); }, [this](int key) { return SysopKey(key); },
                             [this] { UpdateStatusLine(); }}),
      alive_(std::make_shared<Door*>(this)) {}

Door::~Door() {
  // An exit procedure that outlives the door finds it gone and does nothing.
  *alive_ = nullptr;
}

}  // namespace varn
