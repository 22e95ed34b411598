// --console=terminal: the real varn with the caller on a socket and the local
// screen on the sysop's terminal (a pty), the sysop view beside it; and the
// option refused, before any file is opened, where the terminal would be the
// caller's or there is none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/game_process.h"
#include "e2e/started_program.h"
#include "e2e/unix_socket_client.h"
#include "support/test_machine.h"
#include "support/vterm_screen.h"

namespace varn::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMenuPrompt = "(D,M,T,Q)";
constexpr const char* kStatusTitle = "Varnholt - Node 1";

StartOptions VarnOnTerminal(const DemoInstallation& lord, std::vector<std::string> args) {
  StartOptions options;
  options.argv = {(lord.GameDir() / "varn").string(), "1"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.directory = lord.LordDir().string();
  options.onTerminal = true;
  options.socketAt3 = true;
  return options;
}

// The terminal as the sysop sees it (our host terminal writes UTF-8).
std::string TerminalText(const StartedProgram& p) {
  VtermScreen screen(80, 25);
  screen.Feed(p.out(), Encoding::kUtf8);
  std::string text;
  for (int row = 1; row <= 25; ++row) text += screen.RowText(row) + "\n";
  return text;
}

// What a sysop-view watcher has read so far, after waiting up to the patience
// for text to be among it.
bool WatcherSees(int fd, std::string& seen, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + StartedProgram::kPatience;
  while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return seen.find(text) != std::string::npos;
}

TEST(ConsoleOnTerminal, TheLocalScreenAndSysopKeysOnTheTerminalWithTheCallerOnASocket) {
  DemoInstallation lord("--player=0 --remote --graphics=5");  // a Death Knight; no RIP query's wait
  TempDir views;
  const fs::path view = views / "node1.sock";
  StartedProgram p(VarnOnTerminal(lord, {"--line=socket:3", "--console=terminal", "--sysop-view=" + view.string()}));
  ASSERT_TRUE(p.WaitUntil([&] { return p.caller().find(kMenuPrompt) != std::string::npos; })) << p.caller();
  // The local screen, status line included, on the terminal; none of it to the caller.
  ASSERT_TRUE(p.WaitUntil([&] { return TerminalText(p).find(kStatusTitle) != std::string::npos; }))
      << TerminalText(p);
  EXPECT_NE(TerminalText(p).find("Varnholts - Training Grounds"), std::string::npos) << TerminalText(p);
  EXPECT_EQ(p.caller().find(kStatusTitle), std::string::npos) << "the status line went to the caller";

  // The sysop view works beside it.
  const int watcher = ConnectTo(view);
  ASSERT_GE(watcher, 0);
  std::string watched;
  EXPECT_TRUE(WatcherSees(watcher, watched, kStatusTitle));

  // A key typed at the terminal is the local keyboard's: the caller is taken
  // to the Death Knight Arena, and the terminal shows it too.
  p.TypeAtTerminal("d");
  EXPECT_TRUE(p.WaitUntil([&] { return p.caller().find("Death Knight Arena") != std::string::npos; }))
      << p.caller().substr(p.caller().size() > 400 ? p.caller().size() - 400 : 0);
  EXPECT_TRUE(p.WaitUntil([&] { return TerminalText(p).find("Death Knight Arena") != std::string::npos; }))
      << TerminalText(p);
  ::close(watcher);

  p.Send("QQ");  // the caller leaves the arena and the Training Grounds
  EXPECT_EQ(p.Wait(), 0) << TerminalText(p);
  VtermScreen screen(80, 25);
  screen.Feed(p.out(), Encoding::kUtf8);
  EXPECT_EQ(screen.RowText(25).find(kStatusTitle), std::string::npos) << "the terminal is given back";
  EXPECT_TRUE(lord.GameFile("VARN.DAT")) << "the quit was marked";
}

TEST(ConsoleOnTerminal, RefusedBeforeAnyFileIsOpenedWhereTheTerminalIsTheCallersOrNone) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool onTerminal;
    std::string message;
  } cases[] = {
      {"the caller on stdin/stdout", {"--console=terminal"}, true, "stdin/stdout are the caller's line"},
      {"--line=stdio", {"--line=stdio", "--console=terminal"}, true, "stdin/stdout are the caller's line"},
      {"a socket at descriptor 0", {"--line=socket:0", "--console=terminal"}, true,
       "stdin/stdout are the caller's line"},
      {"a serial device that is stdin", {"--line=serial:/proc/self/fd/0", "--console=terminal"}, true,
       "stdin/stdout are the caller's line"},
      {"the controlling terminal as the serial device", {"--line=serial:/dev/tty", "--console=terminal"}, true,
       "stdin/stdout are the caller's line"},
      {"no terminal", {"--line=socket:3", "--console=terminal"}, false, "stdin and stdout are not a terminal"},
      {"no such console", {"--line=socket:3", "--console=window"}, true, "--console=window: not a console"},
  };
  for (const auto& c : cases) {
    TempDir empty;  // nothing of the game's: a run that opened a file would say "not found"
    StartOptions options;
    options.argv = {VarnBinary(), "1"};
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    options.directory = empty.str();
    options.onTerminal = c.onTerminal;
    options.socketAt3 = true;
    StartedProgram p(options);
    EXPECT_EQ(p.Wait(), 2) << c.name;
    const std::string said = c.onTerminal ? p.out() : p.err();
    EXPECT_NE(said.find("varn: --console="), std::string::npos) << c.name << ": " << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << c.name << ": " << said;
    EXPECT_EQ(said.find("not found"), std::string::npos) << c.name << ": a file was looked for: " << said;
    EXPECT_TRUE(fs::is_empty(empty.path())) << c.name;
  }
}

}  // namespace
}  // namespace varn::test
