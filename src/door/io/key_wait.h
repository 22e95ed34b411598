// The key wait: the polling loop over the caller's port and the local
// keyboard, with the idle calls that give the processor back, the status line
// kept up to date while it waits, and the sysop's function keys handed to the
// door's console.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace varn {

class ComPort;
class Machine;
class TimeLimit;
class TimeSlice;
struct CallerInfo;
struct DoorConfig;

class KeyWait {
 public:
  // What the wait runs of the rest of the door.
  struct Actions {
    std::function<void()> carrierLost;  // ends the program
    // A sysop's function key, 1 for F1 to 10 for F10: the key it stands for
    // to the reader, 0 for none.
    std::function<std::uint8_t(int)> sysopKey;
    std::function<void()> updateStatusLine;  // may end the program (time up)
  };

  KeyWait(Machine& machine, ComPort& port, const CallerInfo& caller, const DoorConfig& config, TimeSlice& timeSlice,
          const TimeLimit& timeLimit, Actions actions)
      : machine_(machine),
        port_(port),
        caller_(caller),
        config_(config),
        timeSlice_(timeSlice),
        timeLimit_(timeLimit),
        actions_(std::move(actions)) {}

  // The next key; Ctrl-A and Ctrl-N are taken and dropped.
  std::uint8_t ReadKey();
  bool KeyPressed();
  // A key that is already waiting, without waiting for one: the keys that
  // ReadKey takes and drops are passed over, so none of them can make the
  // caller wait.
  std::optional<std::uint8_t> TakeWaitingKey();
  bool LastKeyFromCaller() const { return fromCaller_; }

 private:
  // One key from the polling loop, 0 never.
  std::uint8_t Poll();
  // One pass of that loop: the caller's byte or the local key, 0 for none.
  std::uint8_t Pass();
  // True when no pass before the next idle call could find a byte or a key.
  bool NothingCanCome();
  // The local keyboard's key, a sysop key acted on; 0 for none.
  std::uint8_t LocalKey();
  // Tells the machine when the status line and the time limit next change, so
  // the idle calls may sleep until then.
  void NoteNextStatusChange();

  Machine& machine_;
  ComPort& port_;
  const CallerInfo& caller_;
  const DoorConfig& config_;
  TimeSlice& timeSlice_;
  const TimeLimit& timeLimit_;
  Actions actions_;
  bool fromCaller_ = false;
  std::optional<std::uint8_t> heldCallerByte_;  // a caller's byte that met a local key in one pass
};

}  // namespace varn
