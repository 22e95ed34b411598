// --console-dump=PATH: the local console (what the sysop sees) written to PATH
// whenever it changed, at each flush, before the caller's line is flushed:
// 25 lines of 80 CP437 bytes, a tab, then 80 attributes as hex pairs. For
// checking that the caller's screen and the sysop's agree; written beside and
// renamed, so a reader never sees half a screen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/session/host_session.h"

namespace varn {
class Console;
class Machine;
}

namespace varn::host {

// The console in the dump's layout.
std::string ConsoleDumpText(const Console& console);

class ConsoleDump : public HostEndpoint {
 public:
  ConsoleDump(Machine& machine, std::string path) : machine_(machine), path_(std::move(path)) {}
  void Flush() override;

 private:
  Machine& machine_;
  std::string path_;
  std::uint64_t written_ = ~std::uint64_t{0};
};

}  // namespace varn::host
