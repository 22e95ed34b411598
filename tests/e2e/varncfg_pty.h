// The real varncfg on a pseudo-terminal, started in a directory as a sysop
// starts it.
#pragma once

#include <string>

#include "e2e/program_on_pty.h"

namespace varn::test {

inline std::string VarncfgBinary() { return VARN_BINARY_DIR "/apps/varncfg"; }

class VarncfgOnPty : public ProgramOnPty {
 public:
  explicit VarncfgOnPty(const std::string& directory) : ProgramOnPty({VarncfgBinary()}, directory) {}
};

}  // namespace varn::test
