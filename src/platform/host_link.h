// What the machine asks of the host it runs on: push output out, take input in,
// and wait for input while the program idles. Tests run without one.
#pragma once

#include <string_view>

namespace varn {

class HostLink {
 public:
  virtual ~HostLink() = default;
  // Push every pending output (caller's line, sysop's screen) to the host.
  virtual void Flush() = 0;
  // Take what input has arrived, without waiting; cheap enough to call per poll
  // (the host throttles its system calls).
  virtual void Poll() = 0;
  // Flush, then wait up to maxMs for input from any side, then take it.
  virtual void Wait(int maxMs) = 0;
  // A plain line of the local console (start-up messages and the like), for the
  // BBS's door log when no terminal shows the console.
  virtual void LogLine(std::string_view line) = 0;
};

}  // namespace varn
