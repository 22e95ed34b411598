// The first thing each of the three programs does, before it opens anything:
// descriptors 0-2 made sure of (a BBS that starts doors from a daemon may leave
// them closed, and the first file opened would become stdin, stdout or the door
// log), then --help and --version answered and an unknown --option refused.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/host/session/sys.h"

namespace varn::host {

// One line of a program's usage: what is written, and what it does.
struct UsageLine {
  std::string_view what;
  std::string_view meaning;
};

struct ProgramUsage {
  std::string_view name;      // as the sysop types it
  std::string_view synopsis;  // the arguments after the name
  std::vector<UsageLine> lines;  // --help and --version are added after them
  // The --options the program takes, by name (before any "=").
  std::span<const std::string_view> hostOptions;
};

// The host options of the door (varn, and doorinfo, which is started as the
// door is) and their usage lines.
extern const std::span<const std::string_view> kDoorHostOptions;
extern const std::span<const UsageLine> kDoorHostOptionLines;

constexpr int kUsageErrorExitCode = 2;

// Each of descriptors 0, 1 and 2 that is closed is opened on /dev/null.
void OpenStandardDescriptors(Sys& sys);

// Descriptors first, then the arguments: the exit code when the run ends here
// (--help and --version: 0; an unknown --option: one line naming it and the
// usage on stderr, kUsageErrorExitCode), nothing when the program goes on.
std::optional<int> StartProgram(Sys& sys, int argc, char** argv, const ProgramUsage& usage);

}  // namespace varn::host
