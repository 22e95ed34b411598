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

void Door::SetProgramName(std::string_view name) { programName_ = std::string(name.substr(0, kMaxProgramName)); }

void Door::SetStatusColours(std::uint8_t foreground, std::uint8_t background) {
  config_.StatusForeground = foreground;
  config_.StatusBackground = background;
}

void Door::UseRecords(const DoorRecords& records) {
  records_ = records;
  SetProgramName(records.programName);
}

bool Door::CallerCarrierLost() { return portOpened_ && !caller_.LocalMode && !comPort_->CarrierDetected(); }

}  // namespace varn
