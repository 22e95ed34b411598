#include "door/io/key_wait.h"

#include "comm/com_port.h"
#include "door/io/time_limit.h"
#include "door/io/time_slice.h"
#include "door/startup/caller_info.h"
#include "door/startup/door_config.h"
#include "platform/devices/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/text/ascii.h"

namespace varn {

namespace {

constexpr std::int16_t kIdleEvery = 100;
constexpr std::int16_t kIdlePass = 99;
constexpr std::int16_t kStatusPass = 1;
constexpr std::int16_t kPassWrap = 1000;
constexpr int kFirstSysopScan = scan::kF1;  // F1..F10 are scan codes 59..68
constexpr int kLastSysopScan = scan::kF10;

}  // namespace

std::uint8_t KeyWait::ReadKey() {
  for (;;) {
    std::uint8_t key = Poll();
    if (key == ascii::kCtrlN) key = ascii::kCtrlA;  // both are taken and dropped
    if (key != ascii::kCtrlA) return key;
  }
}

bool KeyWait::KeyPressed() {
  if (!caller_.LocalMode && (heldCallerByte_ || port_.ByteWaiting())) return true;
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

void KeyWait::NoteNextStatusChange() {
  // Nothing the key wait does on its own can change before the next second of
  // the time used, nor the time limit before its next whole minute: counted
  // from the time the status line was just drawn for.
  const TimeLimit::NextChange next = timeLimit_.NextAfterLastReading();
  machine_.SetIdleDeadlines(next.minuteMs, next.secondMs);
}

std::optional<std::uint8_t> KeyWait::TakeWaitingKey() {
  // Each pass takes at least one waiting byte or key, so this ends; what the
  // key wait would drop (a sysop key, Ctrl-A, Ctrl-N) is taken and passed over.
  while (KeyPressed()) {
    const std::uint8_t key = Pass();
    if (key != 0 && key != ascii::kCtrlA && key != ascii::kCtrlN) return key;
  }
  return std::nullopt;
}

std::uint8_t KeyWait::Pass() {
  fromCaller_ = false;
  std::uint8_t key = 0;
  if (!caller_.LocalMode) {
    if (!port_.CarrierDetected()) actions_.carrierLost();
    if (heldCallerByte_) {
      key = *heldCallerByte_;
      heldCallerByte_.reset();
      fromCaller_ = true;
    } else if (port_.ByteWaiting()) {
      key = port_.ReceiveByte();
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

bool KeyWait::NothingCanCome() {
  // Nothing waits (a NUL taken leaves the rest of its run in the port's
  // buffer), and nothing can arrive before the host next looks.
  if (heldCallerByte_ || !machine_.InputCannotChange()) return false;
  return caller_.LocalMode || !port_.ByteWaiting();
}

std::uint8_t KeyWait::Poll() {
  // Nothing the wait runs changes the switch: it is read once.
  const bool statusLineOn = config_.StatusLineOn;
  std::int16_t passes = 0;
  for (;;) {
    const std::uint8_t key = Pass();
    if (key != 0) return key;
    // This pass found that nothing waits and nothing can come before the
    // idle call: asking again there would only read the clock again.
    bool nothingWaits = false;
    if (passes >= kStatusPass && passes < kPassWrap && passes % kIdleEvery != kIdlePass && NothingCanCome()) {
      // The passes up to the next idle call would each find nothing, as this
      // one did: they are counted, not made.
      passes = static_cast<std::int16_t>(passes - passes % kIdleEvery + kIdlePass);
      nothingWaits = true;
    }
    if (passes % kIdleEvery == kIdlePass) {
      if (!nothingWaits && KeyPressed()) {
        // Input is waiting that was no key (a run of NULs, an extended key
        // that is none): the idle call is made, but nothing is slept on.
        timeSlice_.Give();
      } else {
        const KeyWaitMark mark(machine_);
        timeSlice_.Give();
      }
    }
    ++passes;
    if (passes == kStatusPass) {
      if (statusLineOn) {
        actions_.updateStatusLine();
        NoteNextStatusChange();
      }
      // The screen sent before this wait goes out now (after the status
      // line, so a sysop's terminal gets one redraw), not at the first idle
      // call 99 passes on: the host's look for input is throttled and would
      // hold it.
      machine_.Flush();
    } else if (passes > kPassWrap) {
      // The status line is drawn again at the next pass; without it the
      // 16-bit counter would overflow, and for the 32768 negative passes
      // that follow no time slice would be given up.
      passes = 0;
    }
  }
}

std::uint8_t KeyWait::LocalKey() {
  const std::uint8_t key = machine_.ReadKey();
  if (key != 0) return key;
  if (!machine_.KeyPressed()) return 0;
  const std::uint8_t scanCode = machine_.ReadKey();
  if (scanCode < kFirstSysopScan || scanCode > kLastSysopScan) return 0;  // cursor keys and the like
  return actions_.sysopKey(scanCode - kFirstSysopScan + 1);
}

}  // namespace varn
