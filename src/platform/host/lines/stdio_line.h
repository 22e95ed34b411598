// The caller on the process's standard input and output, as BBS packages on
// Linux hand a connection to a door. A terminal there is put into raw mode
// (bytes pass unchanged both ways) from the first use until the line goes.
#pragma once

#include <termios.h>

#include "platform/host/lines/caller_line.h"

namespace varn::host {

class StdioLine : public CallerLine {
 public:
  static constexpr int kInputFd = 0;
  static constexpr int kOutputFd = 1;

  explicit StdioLine(Sys& sys = Sys::Real(), int inFd = kInputFd, int outFd = kOutputFd)
      : CallerLine(sys, inFd, outFd) {}
  ~StdioLine() override;

  bool rawTerminal() const { return rawTerminal_; }

 protected:
  void OnActivate() override;

 private:
  bool rawTerminal_ = false;
  termios saved_{};
};

}  // namespace varn::host
