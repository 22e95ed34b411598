// The software PC that the programs run on: console, keyboard, clock, files,
// processor (vectors, interrupt flag, memory), DOS and BIOS services, and the
// serial hardware. One object a run; tests build a fresh one each.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/devices/clock.h"
#include "platform/devices/console.h"
#include "platform/devices/cpu.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/serial_hardware.h"
#include "platform/dos/files.h"
#include "platform/dos/machine_settings.h"
#include "platform/machine/host_link.h"
#include "platform/machine/program_end.h"

namespace varn {

class Line;

class Machine {
 public:
  Machine(std::unique_ptr<Clock> clock, std::unique_ptr<FileSystem> files, MachineSettings settings = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Clock& clock() { return *clock_; }
  Console& console() { return console_; }
  Keyboard& keyboard() { return keyboard_; }
  FileSystem& files() { return *files_; }
  const MachineSettings& settings() const { return settings_; }
  ExitProcedures& exits() { return exits_; }
  VectorTable& vectors() { return vectors_; }
  Memory& memory() { return memory_; }

  // The program's arguments 1..n (ParamStr), host options included.
  std::vector<std::string>& args() { return args_; }
  std::string Arg(std::size_t n) const { return n >= 1 && n <= args_.size() ? args_[n - 1] : std::string(); }
  std::size_t ArgCount() const { return args_.size(); }

  void SetHost(HostLink* host) { host_ = host; }
  HostLink* host() { return host_; }

  // Software interrupt: calls the handler installed at the vector (nothing
  // when none is). Pending hardware interrupts are served first.
  void Int(std::uint8_t vector, Registers& regs);

  // Interrupt flag (CLI/STI). CLI lets a pending interrupt in first; STI
  // delivers what became pending while the flag was off.
  void DisableInterrupts();
  void EnableInterrupts();
  bool InterruptsEnabled() const { return interruptsEnabled_; }

  // The local keyboard as a CRT unit offers it: KeyPressed polls the host;
  // ReadKey waits for a key.
  bool KeyPressed();
  std::uint8_t ReadKey();

  // Waits ms milliseconds on the machine's clock, output flushed first; input
  // that came meanwhile is taken in at the end.
  void Delay(int ms);
  // Flush, and wait up to maxMs for input (a driver waiting for room to send).
  void Idle(int maxMs);
  // An idle call of the program (INT 28h, INT 2Fh AX=1680h, DESQview's pause):
  // the host sleeps as long as the idle state allows.
  void ReleaseTimeSlice();
  // The key wait marks its own idle calls here, and says when its next work
  // is due, so those calls can sleep until then (see IdleState).
  void BeginKeyWait() { idle_.waitingForKey = true; }
  void EndKeyWait() { idle_.waitingForKey = false; }
  void SetIdleDeadlines(std::int64_t actAtMs, std::int64_t consoleChangesAtMs) {
    idle_.actAtMs = actAtMs;
    idle_.consoleChangesAtMs = consoleChangesAtMs;
  }
  const IdleState& idleState() const { return idle_; }
  // Nothing the program could look at (the serial ports, the keyboard) can
  // change before the host next looks for input: the devices have nothing due,
  // no key waits and the host looked a moment ago.
  bool InputCannotChange();
  // Pushes output to the host without waiting.
  void Flush();
  // A plain console line also kept for the door log (see HostLink::LogLine).
  void LogLine(std::string_view line);
  // A start-up failure's door-log line (see HostLink::LogFailureLine).
  void LogFailureLine(std::string_view line);

  // Called at the start of every machine call that a device could interrupt:
  // a round of the serial hardware's time, and the pending hardware
  // interrupts delivered while the flag is on.
  void ServiceInterrupts() {
    // Inside a handler (the flag off) the devices wait: the common case on
    // every port access a handler makes. Outside one most rounds have nothing
    // due: a count and two comparisons.
    if (interruptsEnabled_ && !servicing_ && serial_->Due()) ServeDevices();
  }
  // A hardware interrupt acknowledged by the controllers: the handler at the
  // vector runs with the flag off, and IRET puts the flag back.
  void DeliverHardwareInterrupt(std::uint8_t vector);

  // I/O ports (IN/OUT), pending interrupts served first.
  std::uint8_t In(std::uint16_t port) {
    ServiceInterrupts();
    return serial_->bus().In(port);
  }
  void Out(std::uint16_t port, std::uint8_t value) {
    ServiceInterrupts();
    serial_->bus().Out(port, value);
  }
  // A run of bytes out to one port while its device is ready (IoDevice::WriteRun);
  // gives how many went.
  std::size_t OutRun(std::uint16_t port, const std::uint8_t* data, std::size_t count) {
    ServiceInterrupts();
    return serial_->bus().OutRun(port, data, count);
  }
  // A run of bytes in from one port while its device's status port shows
  // readyMask (IoDevice::ReadRun); gives how many came.
  std::size_t InRun(std::uint16_t port, std::uint16_t statusPort, std::uint8_t readyMask, std::uint8_t* out,
                    std::size_t count) {
    ServiceInterrupts();
    return serial_->bus().InRun(port, statusPort, readyMask, out, count);
  }
  // The serial side: bus, interrupt controllers, UARTs, resident INT 14h drivers.
  SerialHardware& serial() { return *serial_; }
  // The caller's line behind every serial port and resident driver (null: none).
  void AttachCallerLine(Line* line);

 private:
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<FileSystem> files_;
  MachineSettings settings_;
  Console console_;
  Keyboard keyboard_;
  ExitProcedures exits_;
  VectorTable vectors_;
  Memory memory_;
  std::vector<std::string> args_;
  HostLink* host_ = nullptr;
  void ServeDevices();
  IdleState idle_;
  bool interruptsEnabled_ = true;
  bool servicing_ = false;
  std::unique_ptr<SerialHardware> serial_;
};

}  // namespace varn
