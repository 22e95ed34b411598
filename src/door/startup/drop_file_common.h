// The rules every start-up reader shares: files read whole through the DOS file
// system, plain lines on the local console (and the door log), the drop file
// named under DropFilePath with its announcement and its own open-failure
// message, and the DOS text lines numbered from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/startup/door_config.h"
#include "platform/dos/files.h"

namespace varn {

class Machine;

// The whole text file, or nothing when it is missing (ReadTextInput: one that
// is there but will not open or read, or is too large, is a run-time error).
std::optional<std::string> ReadStartupFile(Machine& machine, std::string_view name);
// A binary start-up file opened to read, or nothing when it is missing or no
// regular file; one that is there but will not open is a run-time error.
std::unique_ptr<File> OpenStartupFile(Machine& machine, std::string_view name);

// A plain line on the local console, kept for the BBS's door log as well. Never
// sent to a caller: no port is open during start-up.
void StartupLine(Machine& machine, std::string_view line);

// A text drop file's lines by the DOS reader's rules.
class DropFileLines {
 public:
  explicit DropFileLines(std::string_view contents);
  // Line n, counted from 1; past the end of the file an empty line.
  const std::string& Line(std::size_t n) const;

 private:
  std::vector<std::string> lines_;
  std::string empty_;
};

struct DropFileLayout {
  std::string_view name;          // looked for under DropFilePath
  std::string_view announcement;  // written before the open; empty for none
  std::string_view openFailure;   // the StartupError message
};

// Announces, opens DropFilePath + name and reads its lines; ends the program
// through StartupError when it cannot be opened.
DropFileLines OpenDropFile(Machine& machine, const DoorConfig& config, const DropFileLayout& layout);

// The number rule applied to the whole line.
std::int32_t LineNumber(std::string_view line);
// The number rule after the spaces around the text are dropped.
std::int32_t TrimmedNumber(std::string_view line);
// The text without the spaces at either end.
std::string_view TrimSpaces(std::string_view text);

}  // namespace varn
