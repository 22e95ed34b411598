#include "platform/host/program_start.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace varn::host {

namespace {

// The project's release (CMake's project version), one for all three programs.
constexpr std::string_view kVersion = VARN_VERSION;
constexpr std::string_view kHelpOption = "help";
constexpr std::string_view kVersionOption = "version";
constexpr int kStandardDescriptors = 3;
constexpr std::size_t kUsageColumn = 24;

// Every --option the door's host side reads: one more there goes here too.
constexpr std::array<std::string_view, 6> kDoorOptionNames = {"line",       "charset",      "console",
                                                               "sysop-view", "console-dump", "lock-wait"};

constexpr std::array kDoorOptionLines = {
    UsageLine{"--line=stdio", "the caller on stdin/stdout (the default)"},
    UsageLine{"--line=socket:FD", "the caller on inherited socket descriptor FD"},
    UsageLine{"--line=telnet:FD", "the same, with Telnet option talk answered"},
    UsageLine{"--line=serial:DEVICE", "the caller on a serial device, such as /dev/ttyS0"},
    UsageLine{"--charset=cp437|utf8", "the caller's terminal takes CP437 bytes (the default) or UTF-8"},
    UsageLine{"--console=terminal", "the local screen and the sysop's keys on this terminal, with the"},
    UsageLine{"", "caller on another --line (--console=memory, the default: in memory)"},
    UsageLine{"--sysop-view=PATH", "a Unix socket at PATH where the sysop watches and types"},
    UsageLine{"--console-dump=PATH", "the local console written to PATH whenever it changes"},
    UsageLine{"--lock-wait=SECONDS", "how long a lock another node holds is waited for (30; 0 to 3600)"},
};

// "--name=value" or "--name" gives name; anything else is no option.
std::optional<std::string_view> OptionName(std::string_view arg) {
  if (arg.size() < 2 || arg.substr(0, 2) != "--") return std::nullopt;
  const std::string_view rest = arg.substr(2);
  return rest.substr(0, rest.find('='));
}

std::string UsageText(const ProgramUsage& usage) {
  std::string text = "usage: " + std::string(usage.name) + " " + std::string(usage.synopsis) + "\n";
  std::vector<UsageLine> lines = usage.lines;
  lines.push_back({"--help", "this text"});
  lines.push_back({"--version", "the program's version"});
  for (const UsageLine& line : lines) {
    std::string row = "  " + std::string(line.what);
    // A long left side takes a line of its own.
    row += row.size() + 1 < kUsageColumn ? std::string(kUsageColumn - row.size(), ' ')
                                         : "\n" + std::string(kUsageColumn, ' ');
    text += row + std::string(line.meaning) + "\n";
  }
  return text;
}

void Print(Sys& sys, int fd, const std::string& text) { WriteAll(sys, fd, text.data(), text.size()); }

}  // namespace

const std::span<const std::string_view> kDoorHostOptions = kDoorOptionNames;
const std::span<const UsageLine> kDoorHostOptionLines = kDoorOptionLines;

void OpenStandardDescriptors(Sys& sys) {
  // One look at all three: poll() marks a descriptor that is not open POLLNVAL.
  std::array<pollfd, kStandardDescriptors> fds{};
  for (int fd = 0; fd < kStandardDescriptors; ++fd) fds[static_cast<std::size_t>(fd)] = pollfd{fd, 0, 0};
  int ready;
  do {
    ready = sys.Poll(fds.data(), fds.size(), 0);
  } while (ready < 0 && errno == EINTR);
  for (int fd = 0; fd < kStandardDescriptors; ++fd) {
    // A poll that failed outright says nothing: each is asked on its own then.
    struct stat st{};
    const bool open = ready >= 0 ? (fds[static_cast<std::size_t>(fd)].revents & POLLNVAL) == 0
                                 : sys.Fstat(fd, &st) == 0 || errno != EBADF;
    if (open) continue;
    // The lowest free descriptor is this one: every one below it is open by now.
    int opened;
    do {
      opened = sys.Open("/dev/null", O_RDWR, 0);
    } while (opened < 0 && errno == EINTR);
    if (opened >= 0 && opened != fd) sys.Close(opened);
  }
}

std::optional<int> StartProgram(Sys& sys, int argc, char** argv, const ProgramUsage& usage) {
  OpenStandardDescriptors(sys);
  for (int i = 1; i < argc; ++i) {
    const std::optional<std::string_view> name = OptionName(argv[i]);
    if (!name) continue;
    if (*name == kHelpOption) {
      Print(sys, 1, UsageText(usage));
      return 0;
    }
    if (*name == kVersionOption) {
      Print(sys, 1, std::string(usage.name) + " " + std::string(kVersion) + "\n");
      return 0;
    }
    bool known = false;
    for (const std::string_view option : usage.hostOptions) known = known || option == *name;
    if (!known) {
      Print(sys, 2, std::string(usage.name) + ": unknown option " + std::string(argv[i]) + "\n" + UsageText(usage));
      return kUsageErrorExitCode;
    }
  }
  return std::nullopt;
}

}  // namespace varn::host
