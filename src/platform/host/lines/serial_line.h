// The caller on a real serial device through termios: raw 8N1, the speed the
// UART's divisor or the driver's rate code asks for, DTR and RTS from the modem
// control register, DCD, CTS and DSR read back for the modem status register.
// The device is left with HUPCL off, so closing it never hangs up the caller.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "platform/host/lines/caller_line.h"

namespace varn::host {

class SerialLine : public CallerLine {
 public:
  // The modem lines are read again at most this often.
  static constexpr int kSignalIntervalMs = 10;

  // Opens the device (raising CallerLineError when it does not open or is no terminal).
  static std::unique_ptr<SerialLine> Open(Sys& sys, const std::string& path);
  SerialLine(Sys& sys, int fd, const termios& saved);
  ~SerialLine() override;

  ModemSignals Signals() override;
  // The device's modem lines are asked for: they change without an event.
  bool SignalsChangeOnEvents() const override { return !modemLines_; }
  void SetControl(bool dtr, bool rts) override;
  void SetSpeed(std::int32_t bitsPerSecond) override;

  // Whether the device reports its modem lines (a pseudo-terminal does not:
  // then carrier, CTS and DSR follow the open line).
  bool modemLines() const { return modemLines_; }
  std::int32_t speed() const { return speed_; }

  // The termios speed constant nearest to a bit rate.
  static speed_t SpeedConstant(std::int32_t bitsPerSecond);

 private:
  termios saved_{};
  bool modemLines_ = true;
  ModemSignals cached_{};
  std::int64_t lastSignalsMs_ = -1000;
  std::int32_t speed_ = 0;
};

}  // namespace varn::host
