// The door object of a run: its records, the parts and their wiring (the key
// wait's actions, the sysop's keys, the lifecycle), and what the layer does at
// program start (the multitasker, in TimeSlice, and video adapter detection).
#include "door/io/door.h"

#include "comm/com_port.h"
#include "door/io/sysop_chat.h"
#include "platform/machine/machine.h"

namespace varn {

namespace {

// The local screen's text bypasses the emulator while this lives.
struct PlainLocalText {
  LocalScreen& screen;
  bool previous;
  explicit PlainLocalText(LocalScreen& s) : screen(s), previous(s.Emulation()) { screen.SetEmulation(false); }
  ~PlainLocalText() { screen.SetEmulation(previous); }
  PlainLocalText(const PlainLocalText&) = delete;
  PlainLocalText& operator=(const PlainLocalText&) = delete;
};

}  // namespace

Door::Door(Machine& machine)
    : machine_(machine),
      comPort_(std::make_unique<ComPort>(machine)),
      output_(*comPort_, [this] { CarrierLostEnding(); }),
      screen_(machine.console(), records_.config),
      tee_(records_.caller, output_, screen_),
      timeLimit_(machine.clock()),
      timeSlice_(machine),
      adapterKind_(DetectAdapterKind(machine)),
      status_(machine, records_.config, records_.caller, records_.programName, timeLimit_, adapterKind_),
      sysopKeys_(SysopKeys::Actions{[this] { ToggleHelpLine(); }, [this] { RunChat(); },
                                    [this](std::int16_t minutes) { timeLimit_.Adjust(minutes); },
                                    [this] { EjectEnding(); }}),
      keys_(machine, *comPort_, records_.caller, records_.config, timeSlice_, timeLimit_,
            KeyWait::Actions{[this] { CarrierLostEnding(); }, [this](int key) { return sysopKeys_.Press(key); },
                             [this] { UpdateStatusLine(); }}),
      life_(DoorLifecycle::Parts{machine, records_, *comPort_, output_, screen_, status_, timeLimit_, timeSlice_,
                                 sysopKeys_, terminal_, adapterKind_}) {}

Door::~Door() = default;

void Door::SetProgramName(std::string_view name) {
  records_.programName = std::string(name.substr(0, kMaxProgramName));
}

void Door::SetStatusColours(std::uint8_t foreground, std::uint8_t background) {
  records_.config.StatusForeground = foreground;
  records_.config.StatusBackground = background;
}

void Door::UseRecords(const DoorRecords& records) {
  records_ = records;
  SetProgramName(records.programName);
}

void Door::RunChat() {
  // A chat opened during a picture is the door's own text, not the picture's:
  // it bypasses the emulator, which keeps its state for the picture.
  const PlainLocalText plainText(screen_);
  varn::SysopChat chat(terminal_);
  chat.Run();
}

}  // namespace varn
