// Door start and stop: DoorStart in the order of a real BBS run (settings,
// caller, port, RIP test, multitasker message), the RIP query, DoorShutdown,
// the exit procedure that drains and releases the port and restores the
// screen, and the endings.
#include <string>

#include "comm/com_port.h"
#include "door/io/caller_output.h"
#include "door/io/door_lifecycle.h"
#include "door/io/door_terminal.h"
#include "door/io/local_screen.h"
#include "door/io/multitasker.h"
#include "door/io/status_line.h"
#include "door/io/sysop_keys.h"
#include "door/io/time_limit.h"
#include "door/io/time_slice.h"
#include "platform/devices/console.h"
#include "platform/devices/serial_hardware.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"

namespace varn {

namespace {

constexpr int kPortFailurePauseMs = 3000;
constexpr int kRipQueryWaitMs = 222;
constexpr int kRipPasses = 667;
constexpr std::size_t kRipAnswerMax = 14;
constexpr int kRipIdleEvery = 50;
constexpr int kRipPassDelayMs = 2;
constexpr std::string_view kRipSignature = "RIP";
constexpr int kEjectPauseMs = 500;
constexpr std::string_view kEjectText = "The SYSOP has terminated the game and is returning you to the BBS!";
constexpr std::string_view kCarrierText = "Carrier Dropped, returning to BBS.";

std::string CapitalsCut(std::string_view name, std::size_t limit) {
  std::string out(name.substr(0, limit));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

DoorLifecycle::DoorLifecycle(const Parts& parts)
    : machine_(parts.machine),
      config_(parts.records.config),
      caller_(parts.records.caller),
      textAttr_(parts.records.textAttr),
      comPort_(&parts.port),
      output_(parts.output),
      screen_(parts.screen),
      status_(parts.status),
      timeLimit_(parts.timeLimit),
      timeSlice_(parts.timeSlice),
      sysopKeys_(parts.sysopKeys),
      terminal_(parts.terminal),
      adapterKind_(parts.adapter),
      alive_(std::make_shared<DoorLifecycle*>(this)) {}

DoorLifecycle::~DoorLifecycle() { *alive_ = nullptr; }

void DoorLifecycle::DoorSetForeground(int colour) { terminal_.SetForeground(colour); }
void DoorLifecycle::DoorSetBackground(int colour) { terminal_.SetBackground(colour); }
void DoorLifecycle::DoorSetColour(int foreground, int background) { terminal_.SetColour(foreground, background); }
void DoorLifecycle::DoorWrite(std::string_view text) { terminal_.Write(text); }
void DoorLifecycle::DoorWriteLn() { terminal_.WriteLn(); }
void DoorLifecycle::TakeStartTime() { timeLimit_.TakeStartTime(); }
void DoorLifecycle::SetMinutesAtStart(std::int16_t minutes) { timeLimit_.SetMinutesAtStart(minutes); }
void DoorLifecycle::GiveUpTimeSlice() { timeSlice_.Give(); }

void DoorLifecycle::LocalPlainLine(std::string_view line) {
  machine_.console().WriteLn(line);
  if (!line.empty()) machine_.LogLine(line);
}

void DoorLifecycle::DoorStart(std::string_view controlFileName) {
  Console& console = machine_.console();
  // 1-2: fresh layer state.
  // A host path: as long as the host allows (a LORD directory under /home is long).
  controlFileName_ = std::string(controlFileName.substr(0, kMaxHostPath));
  screen_.emulator().Reset();
  startVideoMode_ = GetVideoMode(machine_);
  std::string driverInformation;
  config_.Driver = DriverKind::kUart;
  screen_.SetEmulation(false);
  textAttr_.callerUnknown = false;
  status_.Reset();
  sysopKeys_.Reset();
  // 3-4: the screen, and the settings the control file may override.
  console.SetWindow(1, Console::kRows);
  console.ClearScreen();
  console.SetWindow(1, kWindowBottom);
  config_.Node = 1;
  config_.StatusForeground = 7;
  config_.StatusBackground = 1;
  config_.LocalRip = false;
  config_.PortNumber = 0;
  portOpened_ = false;
  // 5-6: the one way out (the status line is drawn whole at the first key wait).
  machine_.exits().Install([alive = alive_] {
    if (*alive) (*alive)->DoorShutdown();
  });
  // 7-8: the port table first, so that PORT1..PORT4 lines override entries.
  const PortTable table = comPort_->GetPortTable();
  config_.PortBase = table.base;
  config_.PortIrq = table.irq;
  ReadDoorControl(machine_, config_, controlFileName_);
  // 9-10.
  console.ClearScreen();
  screen_.SetForeground(7);
  screen_.SetBackground(0);
  textAttr_.normalForeground = 7;
  textAttr_.normalBackground = 0;
  TakeStartTime();
  // 11-12.
  LoadCallerInfo(machine_, config_, caller_);
  SetMinutesAtStart(caller_.TimeLeft);
  comPort_->SetPortTable(PortTable{config_.PortBase, config_.PortIrq});
  // 13-14: the driver and the port.
  if (!caller_.LocalMode) {
    driverInformation = comPort_->SelectDriver(config_.Driver);
    if (config_.Driver == DriverKind::kUart) {
      // The software PC's card for the caller is set to where this node's
      // control file says the port is, as a sysop sets the jumpers to match.
      const int n = config_.PortNumber;
      if (n >= 1 && n <= kComPorts)
        machine_.serial().PlaceCallerUart(n, config_.PortBase[n - 1u], config_.PortIrq[n - 1u]);
    }
    comPort_->OpenPort(config_.PortNumber);
    comPort_->SetSpeed(config_.LockedBaud != 0 ? config_.LockedBaud : caller_.BaudRate);
    // A port that did not open is not drained or closed at the end: a driver
    // that never started has nothing to release.
    portOpened_ = comPort_->PortReady();
    if (!comPort_->PortReady()) {
      // The door log's lines are failure lines: the run ends before the
      // caller's line is used, and the sysop is told why in the driver's words.
      const PortFailure failure = comPort_->OpenFailure();
      machine_.console().WriteLn("");
      for (const std::string& line : failure.lines) {
        if (failure.onScreen) machine_.console().WriteLn(line);
        machine_.LogFailureLine(line);
      }
      machine_.Delay(kPortFailurePauseMs);
      EndProgram(0);
    }
  }
  // 15-17: RIP, and whether DESQview takes the pause call (with the /W choice
  // of step 21, which nothing between needs).
  if (config_.LocalRip && caller_.LocalMode) caller_.GraphicsLevel = kGraphicsRip;
  if (caller_.GraphicsLevel != kGraphicsRip && DetectRip()) caller_.GraphicsLevel = kGraphicsRip;
  timeSlice_.Settle(config_.NetworkTimeSlice);
  // 18-21.
  textAttr_.foreground = 7;
  textAttr_.background = 0;
  if (caller_.GraphicsLevel == kGraphicsAnsi) {
    DoorSetForeground(config_.StatusForeground);
    DoorSetBackground(config_.StatusBackground);
  }
  timeLimit_.ClearAdjustment();
  caller_.FirstName = CapitalsCut(caller_.FirstName, kMaxNamePart);
  caller_.LastName = CapitalsCut(caller_.LastName, kMaxNamePart);
  // 22: the multitasker message; the caller sees only the colour changes.
  DoorSetColour(2, 0);
  LocalPlainLine(MultitaskerMessage(timeSlice_.Kind()));
  if (config_.Driver != DriverKind::kUart) {
    DoorSetForeground(10);
    LocalPlainLine(driverInformation);
  }
  DoorSetColour(7, 0);
  GiveUpTimeSlice();
}

bool DoorLifecycle::DetectRip() {
  if (caller_.LocalMode) return false;
  output_.Send("\x1b[0;30m\r\n");
  Console& console = machine_.console();
  console.WriteLn();
  LocalPlainLine("Checking for RIP");
  output_.Send("\x1b[!");
  machine_.Delay(kRipQueryWaitMs);
  std::string answer;
  for (int pass = 1; pass <= kRipPasses && answer.size() < kRipAnswerMax; ++pass) {
    if (!comPort_->CarrierDetected()) CarrierLostEnding();
    if (comPort_->ByteWaiting()) {
      answer.push_back(static_cast<char>(comPort_->ReceiveByte()));
    } else if (pass % kRipIdleEvery == 0) {
      GiveUpTimeSlice();
    }
    machine_.Delay(kRipPassDelayMs);
  }
  const bool rip = answer.compare(0, kRipSignature.size(), kRipSignature) == 0;
  if (rip) {
    LocalPlainLine("Rip Detected");
    if (comPort_->ByteWaiting()) comPort_->ReceiveByte();
  }
  DoorWriteLn();
  return rip;
}

void DoorLifecycle::DoorShutdown() {
  if (!caller_.LocalMode && portOpened_) {
    comPort_->DrainOutput();
    comPort_->ClosePort(config_.PortNumber);  // XFOSSIL's driver keeps its port
    portOpened_ = false;
  }
  if (GetVideoMode(machine_) != startVideoMode_) SetVideoMode(machine_, startVideoMode_);
  NormalCursor(machine_, adapterKind_);
}

bool DoorLifecycle::CarrierLost() { return portOpened_ && !caller_.LocalMode && !comPort_->CarrierDetected(); }

void DoorLifecycle::CarrierLostEnding() {
  Console& console = machine_.console();
  console.WriteLn();
  console.WriteLn(kCarrierText);
  machine_.LogLine(kCarrierText);
  EndProgram(0);
}

void DoorLifecycle::EjectEnding() {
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

void DoorLifecycle::TimeOutEnding() {
  NormalCursor(machine_, adapterKind_);
  DoorWriteLn();
  EndProgram(0);
}

}  // namespace varn
