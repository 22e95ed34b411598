#include "platform/host/lines/stdio_line.h"

namespace varn::host {

void StdioLine::OnActivate() {
  termios t{};
  if (sys().TcGetAttr(inFd(), &t) != 0) return;  // a pipe or a socket: nothing to set
  saved_ = t;
  cfmakeraw(&t);
  if (sys().TcSetAttr(inFd(), TCSANOW, &t) == 0) rawTerminal_ = true;
}

StdioLine::~StdioLine() {
  Flush();
  if (rawTerminal_) sys().TcSetAttr(inFd(), TCSANOW, &saved_);
}

}  // namespace varn::host
