// Echoed line input on the local console, as the CRT unit's ReadLn gives it,
// with the editing keys of the setup program's line reader: at most 126
// characters; BS and Ctrl-S delete one, Esc and Ctrl-A delete all, Ctrl-D and
// Ctrl-F recall from the previous line, Enter ends and moves to the next row;
// other control keys are ignored.
#pragma once

#include <cstddef>
#include <string>

namespace varn {

class Machine;

class LineInput {
 public:
  static constexpr std::size_t kMaxLength = 126;
  // Reads one line from the machine's keyboard, echoing on its console.
  std::string ReadLine(Machine& machine);

 private:
  std::string previous_;  // what Ctrl-D / Ctrl-F recall from
};

}  // namespace varn
