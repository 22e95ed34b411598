// doorinfo: the sysop's view of what the door sees at start-up. Started like
// the door, in the drop files' directory (`doorinfo [args] <control file>`), it
// reads the switches, the control file and the caller's drop file exactly as
// the door start does (the local logon included) and prints every field of the
// door settings and the caller record, one "Name: value" a line. No port is
// opened.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/startup/caller_info.h"
#include "door/startup/door_config.h"
#include "platform/devices/serial_abi.h"
#include "platform/host/host_machine.h"
#include "platform/host/program_start.h"
#include "platform/host/session/cp437.h"
#include "platform/host/session/host_session.h"
#include "platform/host/terminal/terminal.h"
#include "platform/machine/machine.h"
#include "platform/text/numbers.h"

namespace {

using varn::CallerInfo;
using varn::DoorConfig;

constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr int kErrors = 2;
constexpr int kUsageExitCode = 1;
constexpr std::size_t kReadChunk = 256;
constexpr std::uint8_t kEnter = 13;

// Keys for the local logon when stdin is no terminal (a pipe, a file): each line
// typed is ended by Enter; at the end of the input every further question gets
// an empty answer, so the run never waits for keys that cannot come.
class PlainKeys : public varn::host::HostEndpoint {
 public:
  PlainKeys(varn::Machine& machine, varn::host::Sys& sys) : machine_(machine), sys_(sys) {}
  int PollFd() const override { return ended_ ? -1 : kInput; }
  void OnReady(short) override {
    char buffer[kReadChunk];
    const ssize_t n = sys_.Read(kInput, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      ended_ = true;
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\n' && lastWasCr_) {
        lastWasCr_ = false;
        continue;
      }
      lastWasCr_ = c == '\r';
      machine_.keyboard().Push(c == '\n' ? kEnter : static_cast<std::uint8_t>(c));
    }
  }
  void Tick() override {
    if (ended_ && !machine_.keyboard().KeyWaiting()) machine_.keyboard().Push(kEnter);
  }
  // Once the input has ended, the next Enter is due at once.
  std::int64_t WakeAtMs() const override { return ended_ ? 0 : varn::IdleState::kNever; }

 private:
  varn::Machine& machine_;
  varn::host::Sys& sys_;
  bool ended_ = false;
  bool lastWasCr_ = false;
};

// A CP437 text as UTF-8 in quotes; control bytes as \xNN, so nothing in a drop
// file can act on the sysop's terminal.
std::string Text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x" + varn::HexText(byte, 2);
    } else {
      out += varn::host::Cp437ToUtf8(byte);
    }
  }
  return out + "\"";
}

std::string Number(std::int64_t value) { return varn::DecimalText(value); }
std::string Flag(bool value) { return value ? "true" : "false"; }

std::string BbsType(varn::BbsKind value) {
  const std::string_view word = varn::BbsTypeWord(value);
  return Number(static_cast<std::uint8_t>(value)) + (word.empty() ? "" : " (" + std::string(word) + ")");
}

template <typename Array>
std::string HexList(const Array& values) {
  std::string out;
  for (const auto v : values) {
    out += (out.empty() ? "" : " ") + varn::HexText(v);
  }
  return out;
}

template <typename Array>
std::string NumberList(const Array& values) {
  std::string out;
  for (const auto v : values) out += (out.empty() ? "" : " ") + Number(v);
  return out;
}

struct Field {
  const char* name;
  std::function<std::string(const DoorConfig&, const CallerInfo&)> show;
};

// In the records' order: the door settings, then the caller.
const std::vector<Field>& Fields() {
  using C = const DoorConfig&;
  using I = const CallerInfo&;
  static const std::vector<Field> fields = {
      {"BbsType", [](C c, I) { return BbsType(c.BbsType); }},
      {"SysopFirstName", [](C c, I) { return Text(c.SysopFirstName); }},
      {"SysopLastName", [](C c, I) { return Text(c.SysopLastName); }},
      {"BbsName", [](C c, I) { return Text(c.BbsName); }},
      {"PauseCode", [](C c, I) { return Text(c.PauseCode); }},
      {"MaxTime", [](C c, I) { return Number(c.MaxTime); }},
      {"LocalColor", [](C c, I) { return Flag(c.LocalColor); }},
      {"StatusForeground", [](C c, I) { return Number(c.StatusForeground); }},
      {"StatusBackground", [](C c, I) { return Number(c.StatusBackground); }},
      {"StatusLineOn", [](C c, I) { return Flag(c.StatusLineOn); }},
      // The driver choice in the three flags the control file's keywords are
      // known by: the driver the door will use.
      {"UseFossil", [](C c, I) { return Flag(c.Driver >= varn::DriverKind::kFossil); }},
      {"ExtendedFossil", [](C c, I) { return Flag(c.Driver == varn::DriverKind::kFossilAsLeft); }},
      {"UseDigi", [](C c, I) { return Flag(c.Driver == varn::DriverKind::kDigi); }},
      {"LockedBaud", [](C c, I) { return Number(c.LockedBaud); }},
      {"PortBase", [](C c, I) { return HexList(c.PortBase); }},
      {"PortIrq", [](C c, I) { return NumberList(c.PortIrq); }},
      {"PortNumber", [](C c, I) { return Number(c.PortNumber); }},
      {"Node", [](C c, I) { return Number(c.Node); }},
      {"DropFilePath", [](C c, I) { return Text(c.DropFilePath); }},
      {"GraphicsOneIsColor", [](C c, I) { return Flag(c.GraphicsOneIsColor); }},
      {"LocalDisplayOff", [](C c, I) { return Flag(c.LocalDisplayOff); }},
      {"LocalRip", [](C c, I) { return Flag(c.LocalRip); }},
      {"NetworkTimeSlice", [](C c, I) { return Flag(c.NetworkTimeSlice); }},
      {"FirstName", [](C, I i) { return Text(i.FirstName); }},
      {"LastName", [](C, I i) { return Text(i.LastName); }},
      {"TimeLeft", [](C, I i) { return Number(i.TimeLeft); }},
      {"BaudRate", [](C, I i) { return Number(i.BaudRate); }},
      {"SecurityLevel", [](C, I i) { return Number(i.SecurityLevel); }},
      {"GraphicsLevel", [](C, I i) { return Number(i.GraphicsLevel); }},
      {"LocalMode", [](C, I i) { return Flag(i.LocalMode); }},
  };
  return fields;
}

// doorinfo is started as the door is, so it takes the door's host options
// (and ignores them: it opens no line).
varn::host::ProgramUsage Usage() {
  namespace host = varn::host;
  host::ProgramUsage usage{"doorinfo", "[door arguments] <control file>", {}, host::kDoorHostOptions};
  usage.lines.push_back({"<control file>", "the node's control file, last, as the door is given it"});
  usage.lines.push_back({"door arguments", "the node number, door switches and host options of the door"});
  usage.lines.push_back({"--line=..., --charset=..., --sysop-view=..., --console-dump=...", "taken as the door takes them; no line is opened"});
  for (const varn::DoorSwitchHelp& s : varn::DoorSwitchHelpLines()) usage.lines.push_back({s.what, s.meaning});
  return usage;
}

}  // namespace

int main(int argc, char** argv) {
  varn::host::Sys& sys = varn::host::Sys::Real();
  if (const std::optional<int> code = varn::host::StartProgram(sys, argc, argv, Usage())) return *code;
  if (argc < 2) {
    std::fprintf(stderr, "usage: doorinfo [door arguments] <control file>\n");
    return kUsageExitCode;
  }
  varn::host::HostSession session(sys);
  const std::unique_ptr<varn::Machine> hostMachine = varn::host::MakeHostMachine(argv[0], sys, &session);
  varn::Machine& machine = *hostMachine;
  machine.SetHost(&session);
  // The door's arguments: all but the last, which names the control file.
  machine.args().assign(argv + 1, argv + argc - 1);
  const std::string controlFile = argv[argc - 1];

  std::unique_ptr<varn::host::HostTerminal> terminal;
  std::unique_ptr<PlainKeys> plainKeys;
  const int code = varn::RunProgram(machine.exits(), [&] {
    DoorConfig config;
    config.PortBase = varn::kStandardPortTable.base;
    config.PortIrq = varn::kStandardPortTable.irq;
    CallerInfo caller;
    varn::ReadDoorControl(machine, config, controlFile);

    // The local logon is typed at the process's terminal, drawn as the door
    // draws its console; without one, typed lines come from stdin.
    if (varn::LocalLogonComesNext(machine, config)) {
      const int screen = varn::host::HostTerminal::IsTerminal(sys, kOutput)   ? kOutput
                         : varn::host::HostTerminal::IsTerminal(sys, kErrors) ? kErrors
                                                                              : -1;
      if (varn::host::HostTerminal::IsTerminal(sys, kInput) && screen >= 0) {
        terminal = std::make_unique<varn::host::HostTerminal>(machine, session, kInput, screen);
        if (!terminal->Start()) terminal.reset();
      }
      if (!terminal) {
        plainKeys = std::make_unique<PlainKeys>(machine, sys);
        session.Add(plainKeys.get());
      }
    }
    varn::LoadCallerInfo(machine, config, caller);
    if (terminal) terminal->Stop();
    if (plainKeys) session.Remove(plainKeys.get());

    std::string report;
    for (const Field& field : Fields())
      report += std::string(field.name) + ": " + field.show(config, caller) + "\n";
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
  });
  // A start-up error met while the terminal showed the logon: below it now.
  session.WriteHeldFailures();
  return code;
}
