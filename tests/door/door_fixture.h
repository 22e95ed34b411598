// A door on a fresh software PC for in-process tests: manual clock, scripted
// keyboard, and the caller's side of the port captured and scripted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "comm/com_port.h"
#include "door/io/door.h"
#include "platform/devices/console.h"
#include "platform/devices/line.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "support/door_records_edit.h"
#include "support/idle_call_log.h"
#include "support/test_machine.h"

namespace varn::test {

// The caller's line in memory; its carrier can be set to go after a number of
// signal reads (each carrier test reads the modem signals).
class CallerLine : public BufferLine {
 public:
  ModemSignals Signals() override {
    if (dropAfter_ > 0 && --dropAfter_ == 0) signals().dcd = false;
    return BufferLine::Signals();
  }
  void DropAfter(int reads) { dropAfter_ = reads; }
  // A terminal that answers the RIPscrip query with answer.
  void AnswerRipQuery(std::string answer) { ripAnswer_ = std::move(answer); }
  // Run after each byte the door sends: a test types a key at a chosen point.
  std::function<void()> afterSend;
  void Send(std::uint8_t byte) override {
    BufferLine::Send(byte);
    if (afterSend) afterSend();
    if (!ripAnswer_.empty() && output().size() >= 3 &&
        output().compare(output().size() - 3, 3, "\x1b[!") == 0)
      Feed(ripAnswer_);
  }

 private:
  int dropAfter_ = 0;
  std::string ripAnswer_;
};

class DoorFixture {
 public:
  explicit DoorFixture(MachineSettings settings = {}, TimeOfDay time = {12, 0, 0, 0})
      : tm_(settings, Date{2026, 12, 22}, time) {
    tm_->AttachCallerLine(&line_);
    door_ = std::make_unique<Door>(*tm_);
    EditDoorRecords(*door_, [](DoorRecords& r) { r.caller.TimeLeft = 60; });
    door_->TakeStartTime();
    door_->SetMinutesAtStart(60);
  }

  Machine& machine() { return *tm_; }
  ManualClock& clock() { return *tm_.clock; }
  Console& console() { return tm_->console(); }
  Keyboard& keyboard() { return tm_->keyboard(); }
  Door& door() { return *door_; }

  // A caller on COM1 through the FOSSIL driver, the port open; rows 1-24 the window.
  void Remote() {
    EditDoorRecords(*door_, [](DoorRecords& r) { r.caller.LocalMode = false; });
    ComPort& port = door_->comPort();
    port.SelectDriver(DriverKind::kFossil);
    port.OpenPort(1);
    console().SetWindow(1, 24);
  }
  void Local() {
    EditDoorRecords(*door_, [](DoorRecords& r) { r.caller.LocalMode = true; });
    console().SetWindow(1, 24);
  }
  // What the caller's terminal received since the last call.
  std::string TakeSent() { return line_.TakeOutput(); }
  void CallerTypes(std::string_view bytes) { line_.Feed(bytes); }
  void DropCarrier() { line_.signals().dcd = false; }
  // The carrier goes after n more reads of the modem signals.
  void DropCarrierAfter(int reads) { line_.DropAfter(reads); }
  CallerLine& line() { return line_; }

  // The end of a run that returned normally: the exit procedures.
  int End() { return tm_->exits().RunAll(0); }

  // Runs body as the program would, catching its end; returns the exit code,
  // or -1 when body returned.
  template <class F>
  int RunToEnd(F body) {
    int code = -1;
    try {
      body();
    } catch (const ProgramEnd& end) {
      code = end.exitCode;
      code = tm_->exits().RunAll(code);
    }
    return code;
  }

 private:
  CallerLine line_;  // outlives the machine that holds a pointer to it
  TestMachine tm_;
  std::unique_ptr<Door> door_;
};

// True when some row of the console holds text.
inline bool ScreenHas(const Console& console, std::string_view text) {
  for (int row = 1; row <= Console::kRows; ++row)
    if (console.RowText(row).find(text) != std::string::npos) return true;
  return false;
}

// Rows first..last of the console as text, one line each, trailing blanks cut.
inline std::string ScreenRows(const Console& console, int first = 1, int last = Console::kRows) {
  std::string out;
  for (int row = first; row <= last; ++row) {
    std::string text = console.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    out += text + "\n";
  }
  return out;
}

}  // namespace varn::test
