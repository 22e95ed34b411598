// The door's run from start to end: DoorStart in the order of a real BBS run
// (settings, caller, port, RIP test, multitasker message), the RIP query,
// DoorShutdown (the exit procedure that drains and releases the port and
// restores the screen), and the endings the door layer chooses on its own
// (carrier lost, sysop's eject, time out). Every ending ends the program with
// 0, through the exit procedures.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "door/io/door_records.h"
#include "door/io/video.h"

namespace varn {

class CallerOutput;
class ComPort;
class DoorTerminal;
class LocalScreen;
class Machine;
class StatusLine;
class SysopKeys;
class TimeLimit;
class TimeSlice;

// The caller's first and last names are cut to this at the start.
inline constexpr std::size_t kMaxNamePart = 30;

class DoorLifecycle {
 public:
  // The parts a run starts and ends; all outlive the lifecycle.
  struct Parts {
    Machine& machine;
    DoorRecords& records;
    ComPort& port;
    CallerOutput& output;
    LocalScreen& screen;
    StatusLine& status;
    TimeLimit& timeLimit;
    TimeSlice& timeSlice;
    SysopKeys& sysopKeys;
    DoorTerminal& terminal;
    AdapterKind adapter;
  };

  explicit DoorLifecycle(const Parts& parts);
  // An exit procedure that outlives the lifecycle finds it gone and does nothing.
  ~DoorLifecycle();
  DoorLifecycle(const DoorLifecycle&) = delete;
  DoorLifecycle& operator=(const DoorLifecycle&) = delete;

  void DoorStart(std::string_view controlFileName);
  // The RIPscrip query to a remote caller's terminal: true when it answers "RIP...".
  bool DetectRip();
  void DoorShutdown();
  bool PortOpened() const { return portOpened_; }
  // True when the caller's port is open and its carrier is gone.
  bool CarrierLost();

  // The carrier-lost one is also what the host's hang-up and termination
  // signals run.
  [[noreturn]] void CarrierLostEnding();
  [[noreturn]] void EjectEnding();
  [[noreturn]] void TimeOutEnding();

 private:
  // A plain line of the local console that the BBS's door log also gets.
  void LocalPlainLine(std::string_view line);
  // The door's calls that start-up makes, by the door's names.
  void DoorSetForeground(int colour);
  void DoorSetBackground(int colour);
  void DoorSetColour(int foreground, int background);
  void DoorWrite(std::string_view text);
  void DoorWriteLn();
  void TakeStartTime();
  void SetMinutesAtStart(std::int16_t minutes);
  void GiveUpTimeSlice();

  Machine& machine_;
  DoorConfig& config_;
  CallerInfo& caller_;
  TextAttr& textAttr_;
  ComPort* comPort_;
  CallerOutput& output_;
  LocalScreen& screen_;
  StatusLine& status_;
  TimeLimit& timeLimit_;
  TimeSlice& timeSlice_;
  SysopKeys& sysopKeys_;
  DoorTerminal& terminal_;
  AdapterKind adapterKind_;

  std::string controlFileName_;
  bool portOpened_ = false;
  int startVideoMode_ = 3;
  // Cleared by the destructor: the exit procedure runs only while the lifecycle lives.
  std::shared_ptr<DoorLifecycle*> alive_;
};

}  // namespace varn
