// The key wait: the polling loop over the caller's port and the local keyboard,
// the sysop's function keys, giving up the time slice, and the three endings
// the door layer chooses on its own.
#include <string>

#include "comm/com_port.h"
#include "door/door.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/program_end.h"

namespace varn {

namespace {

constexpr std::uint8_t kCtrlA = 1;
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlN = 14;
constexpr std::int16_t kIdleEvery = 100;
constexpr std::int16_t kIdlePass = 99;
constexpr std::int16_t kStatusPass = 1;
constexpr std::int16_t kPassWrap = 1000;
constexpr int kFirstSysopScan = scan::kF1;  // F1..F10 are scan codes 59..68
constexpr int kLastSysopScan = scan::kF10;
constexpr int kEjectPauseMs = 500;

constexpr std::string_view kEjectText = "The SYSOP has terminated the game and is returning you to the BBS!";
constexpr std::string_view kCarrierText = "Carrier Dropped, returning to BBS.";

}  // namespace

std::uint8_t Door::DoorReadKey() {
  for (;;) {
    std::uint8_t key = PollForKey();
    if (key == kCtrlN) key = kCtrlA;  // both are taken and dropped
    if (key != kCtrlA) return key;
  }
}

bool Door::DoorKeyPressed() {
  if (!caller_.LocalMode && (heldCallerByte_ || comPort_->ByteWaiting())) return true;
  return machine_.KeyPressed();
}

namespace {

// Marks the polling loop's own idle call as one made waiting for a key, for
// as long as it lasts, however it ends (an ending may leave by ProgramEnd).
// Only that call may sleep: the idle calls of the eject ending, the chat, the
// RIP wait and the start-up go on with their work.
class KeyWaitMark {
 public:
  explicit KeyWaitMark(Machine& machine) : machine_(machine) { machine_.BeginKeyWait(); }
  ~KeyWaitMark() { machine_.EndKeyWait(); }
  KeyWaitMark(const KeyWaitMark&) = delete;
  KeyWaitMark& operator=(const KeyWaitMark&) = delete;

 private:
  Machine& machine_;
};

}  // namespace

void Door::NoteNextStatusChange() {
  // Nothing the key wait does on its own can change before the next second of
  // the time used, nor the time limit before its next whole minute.
  const TimeLimit::NextChange next = timeLimit_.Next();
  machine_.SetIdleDeadlines(next.minuteMs, next.secondMs);
}

std::optional<std::uint8_t> Door::TakeWaitingKey() {
  // Each pass takes at least one waiting byte or key, so this ends; what the
  // key wait would drop (a sysop key, Ctrl-A, Ctrl-N) is taken and passed over.
  while (DoorKeyPressed()) {
    const std::uint8_t key = PollPass();
    if (key != 0 && key != kCtrlA && key != kCtrlN) return key;
  }
  return std::nullopt;
}

std::uint8_t Door::PollPass() {
  fromCaller_ = false;
  std::uint8_t key = 0;
  if (!caller_.LocalMode) {
    if (!comPort_->CarrierDetected()) CarrierLostEnding();
    if (heldCallerByte_) {
      key = *heldCallerByte_;
      heldCallerByte_.reset();
      fromCaller_ = true;
    } else if (comPort_->ByteWaiting()) {
      key = comPort_->ReceiveByte();
      fromCaller_ = true;
    }
  }
  if (machine_.KeyPressed()) {
    // The local key wins this pass; the caller's byte is kept for the next
    // one rather than lost.
    if (fromCaller_ && key != 0) heldCallerByte_ = key;
    fromCaller_ = false;
    key = LocalKey();
  }
  return key;
}

std::uint8_t Door::PollForKey() {
  std::int16_t passes = 0;
  for (;;) {
    const std::uint8_t key = PollPass();
    if (key != 0) return key;
    if (passes % kIdleEvery == kIdlePass) {
      if (DoorKeyPressed()) {
        // Input is waiting that was no key (a run of NULs, an extended key
        // that is none): the idle call is made, but nothing is slept on.
        GiveUpTimeSlice();
      } else {
        const KeyWaitMark mark(machine_);
        GiveUpTimeSlice();
      }
    }
    ++passes;
    if (config_.StatusLineOn) {
      if (passes == kStatusPass) {
        UpdateStatusLine();
        NoteNextStatusChange();
      } else if (passes > kPassWrap) {
        passes = 0;
      }
    } else if (passes > kPassWrap) {
      // Without the status line the 16-bit counter would overflow, and for
      // the 32768 negative passes that follow no time slice would be given up.
      passes = 0;
    }
    // The screen sent before this wait goes out now (after the status line,
    // so a sysop's terminal gets one redraw), not at the first idle call 99
    // passes on: the host's look for input is throttled and would hold it.
    if (passes == kStatusPass) machine_.Flush();
  }
}

std::uint8_t Door::LocalKey() {
  const std::uint8_t key = machine_.ReadKey();
  if (key != 0) return key;
  if (!machine_.KeyPressed()) return 0;
  const std::uint8_t scanCode = machine_.ReadKey();
  if (scanCode < kFirstSysopScan || scanCode > kLastSysopScan) return 0;  // cursor keys and the like
  const int sysopKey = scanCode - kFirstSysopScan + 1;
  if (sysopKey == 2) {
    if (inChat_) return 0;
    SysopChat();
    return kCtrlC;
  }
  SysopKey(sysopKey);
  return 0;
}

void Door::SysopKey(int number) {
  switch (number) {
    case 1:
      ToggleHelpLine();
      break;
    case 7:
      timeLimit_.Adjust(TimeLimit::kSysopStepMinutes);
      break;
    case 8:
      timeLimit_.Adjust(-TimeLimit::kSysopStepMinutes);
      break;
    case 10:
      EjectEnding();
    default:
      break;  // F3 to F6 and F9 do nothing
  }
}

void Door::CarrierLostEnding() {
  Console& console = machine_.console();
  console.WriteLn();
  console.WriteLn(kCarrierText);
  machine_.LogLine(kCarrierText);
  EndProgram(0);
}

void Door::EjectEnding() {
  // F10 pressed during a picture: the farewell is the door's own text, so it
  // must not land in the picture's half-read escape sequence on the console.
  screen_.SetEmulation(false);
  DoorWriteLn();
  DoorWriteLn();
  DoorSetColour(15, 0);
  DoorWrite(kEjectText);
  GiveUpTimeSlice();
  machine_.Delay(kEjectPauseMs);
  GiveUpTimeSlice();
  EndProgram(0);
}

void Door::TimeOutEnding() {
  NormalCursor(machine_, adapterKind_);
  DoorWriteLn();
  EndProgram(0);
}

}  // namespace varn
