// The door I/O layer: everything the game shows and every key it reads goes
// through here, to the caller (as ANSI through ComPort) and to the local
// console; plus the key wait, the time limit, the status line, the sysop's keys
// and chat, and the lifecycle (start, stop, endings). One object a run, owning
// the run's door records and its parts; this facade wires them together under
// the names the game calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "door/io/caller_output.h"
#include "door/io/door_lifecycle.h"
#include "door/io/door_records.h"
#include "door/io/door_tee.h"
#include "door/io/door_terminal.h"
#include "door/io/key_wait.h"
#include "door/io/local_screen.h"
#include "door/io/multitasker.h"
#include "door/io/status_line.h"
#include "door/io/sysop_keys.h"
#include "door/io/time_limit.h"
#include "door/io/time_slice.h"
#include "door/io/video.h"
#include "door/startup/caller_info.h"
#include "door/startup/door_config.h"

namespace varn {

class Machine;
class ComPort;
class SgrText;

class Door {
 public:
  explicit Door(Machine& machine);  // runs the multitasker and video detection
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // The records, to read; DoorStart fills them.
  const DoorRecords& records() const { return records_; }
  const DoorConfig& config() const { return records_.config; }
  const CallerInfo& caller() const { return records_.caller; }
  const std::string& ProgramName() const { return records_.programName; }
  // The writes after start-up: the program's own name (cut to
  // kMaxProgramName) and the status line's colours.
  void SetProgramName(std::string_view name);
  void SetStatusColours(std::uint8_t foreground, std::uint8_t background);
  // Replaces the records whole, for a door set up without DoorStart (a tool
  // or a test that gives the settings and the caller itself).
  void UseRecords(const DoorRecords& records);

  // The port the caller's bytes go through. DoorStart chooses its driver and
  // opens it; a set-up without DoorStart opens it here.
  ComPort& comPort() { return *comPort_; }
  // True when the caller's port is open and its carrier is gone: what a long
  // wait outside the door looks at to end the run with CarrierLostEnding.
  bool CallerCarrierLost() { return life_.CarrierLost(); }

  // Output and colour.
  void DoorWrite(std::string_view text);
  void DoorWriteLn(std::string_view text = {});
  void DoorWriteChar(std::uint8_t c);
  // Part of a picture: to the port and the local screen as DoorWriteChar would
  // send each of its bytes.
  void ShowFileBlock(std::string_view block);
  void DoorClearScreen();
  void DoorClearEol();
  void DoorGotoXY(int column, int row);
  void DoorSetForeground(int colour);
  void DoorSetBackground(int colour);
  void DoorSetColour(int foreground, int background);
  // DoorSetBackground(background) then DoorSetForeground(foreground) in one
  // call: the same bytes to the caller (as one text) and the same screen.
  void DoorSetBackgroundThenForeground(int background, int foreground);
  void DoorShowFile(std::string_view name);
  // Runs write with the caller's side of its output held and sent to the port
  // as one text at its end (at the outermost, when nested), so a line of
  // colour codes and short texts crosses the serial stack once, not once a
  // piece; the local console is written as ever, as each piece comes. The
  // caller gets the same bytes. Only for output: write never looks for keys.
  template <typename Write>
  void WithRemoteHeld(Write&& write) {
    output_.WithHeld(std::forward<Write>(write));
  }
  // The local console's cursor within the window.
  int WhereX() const;
  int WhereY() const;

  // Keys, time and carrier.
  std::uint8_t DoorReadKey() { return keys_.ReadKey(); }
  bool DoorKeyPressed() { return keys_.KeyPressed(); }
  // A key that is already waiting, without waiting for one: the keys that the
  // key wait takes and drops are passed over, so none of them can make the
  // caller wait.
  std::optional<std::uint8_t> TakeWaitingKey() { return keys_.TakeWaitingKey(); }
  bool LastKeyFromCaller() const { return keys_.LastKeyFromCaller(); }
  std::int16_t MinutesLeft() const { return timeLimit_.MinutesLeft(); }
  // DoorStart's steps 10 and 11 for the time limit: the start time from the
  // clock (the time used is measured from it on the monotonic clock), and the
  // minutes the caller had then.
  void TakeStartTime() { timeLimit_.TakeStartTime(); }
  void SetMinutesAtStart(std::int16_t minutes) { timeLimit_.SetMinutesAtStart(minutes); }
  void GiveUpTimeSlice() { timeSlice_.Give(); }
  // The three endings of the door layer; each ends the program with 0. The
  // carrier-lost one is also what the host's hang-up and termination signals run.
  [[noreturn]] void CarrierLostEnding() { life_.CarrierLostEnding(); }
  [[noreturn]] void EjectEnding() { life_.EjectEnding(); }
  [[noreturn]] void TimeOutEnding() { life_.TimeOutEnding(); }

  // Status line and chat.
  void UpdateStatusLine() {
    if (!status_.Update()) TimeOutEnding();
  }
  void ToggleHelpLine() { status_.ToggleHelp(); }
  // True while the sysop's chat (F2) runs.
  bool InChat() const { return sysopKeys_.InChat(); }
  bool HelpShowing() const { return status_.HelpShowing(); }
  std::int16_t TimeAdjustment() const { return timeLimit_.Adjustment(); }

  // Start and stop: DoorStart installs the exit procedure that shuts the
  // door down (DoorLifecycle::DoorShutdown), on every way out.
  void DoorStart(std::string_view controlFileName) { life_.DoorStart(controlFileName); }
  bool PortOpened() const { return life_.PortOpened(); }
  bool EmulationOn() const { return screen_.Emulation(); }

  // The local screen part, for tests of what a picture leaves on it.
  const LocalScreen& localScreen() const { return screen_; }

 private:
  // The door's own calls behind the DoorTerminal that the chat and the
  // lifecycle draw and read through.
  class Terminal final : public DoorTerminal {
   public:
    explicit Terminal(Door& door) : door_(door) {}
    void GotoXY(int column, int row) override { door_.DoorGotoXY(column, row); }
    void ClearEol() override { door_.DoorClearEol(); }
    void SetColour(int foreground, int background) override { door_.DoorSetColour(foreground, background); }
    void SetForeground(int colour) override { door_.DoorSetForeground(colour); }
    void SetBackground(int colour) override { door_.DoorSetBackground(colour); }
    void Write(std::string_view text) override { door_.DoorWrite(text); }
    void WriteLn() override { door_.DoorWriteLn(); }
    int WhereX() const override { return door_.WhereX(); }
    int WhereY() const override { return door_.WhereY(); }
    std::uint8_t ReadKey() override { return door_.DoorReadKey(); }
    bool LastKeyFromCaller() const override { return door_.LastKeyFromCaller(); }

   private:
    Door& door_;
  };

  // One colour change on the local screen and in TextAttr, its sequence for
  // the caller put on sgr (nothing for a change that changes nothing).
  // FullColourStep: both colours with the reset first, whatever TextAttr held,
  // for a caller's terminal whose colours are not known.
  void FullColourStep(int foreground, int background, SgrText& sgr);
  void ForegroundStep(int colour, SgrText& sgr);
  void BackgroundStep(int colour, SgrText& sgr);
  void SendSgr(const SgrText& sgr);
  // One block of a picture with the key looked for before each of its bytes
  // (pauseKey as DoorShowFile keeps it); false when a key cut the picture off
  // (the bytes before that key sent).
  bool ShowPictureBlock(std::string_view block, std::uint8_t& pauseKey);
  // The normal colour after a picture shown to its end, on both sides.
  void CloseColour(std::uint8_t monoAttr);

  // The sysop's chat on the door's terminal, its local text past the emulator.
  void RunChat();

  Machine& machine_;
  DoorRecords records_;
  std::unique_ptr<ComPort> comPort_;

  CallerOutput output_;
  LocalScreen screen_;
  DoorTee tee_;

  // Keys and time.
  TimeLimit timeLimit_;
  TimeSlice timeSlice_;
  // Detected after the multitasker, as the program start always did.
  AdapterKind adapterKind_;

  StatusLine status_;
  SysopKeys sysopKeys_;
  KeyWait keys_;

  Terminal terminal_{*this};
  DoorLifecycle life_;
};

}  // namespace varn
