// End to end on a pseudo-terminal: the demo program draws through the console
// and the host terminal; libvterm renders what reached the pty; every cell must
// equal the model's. Keys typed into the pty come back decoded, and the
// terminal's mode is back after the program is told to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/devices/console.h"
#include "platform/devices/keyboard.h"
#include "platform/host/tools/demo_screen.h"
#include "support/child_process.h"
#include "support/test_machine.h"
#include "support/vterm_screen.h"

namespace varn::test {
namespace {

// Hang guard only: every wait ends as soon as its condition holds.
constexpr int kGiveUpMs = 20000;

// The demo on a pty of the console's size, its stdin and stdout the pty;
// this side keeps the pty's slave open to read its mode.
class DemoOnPty {
 public:
  explicit DemoOnPty(const TempDir& dir, bool abortAfterReady = false)
      : log_((dir / "keys.log").string()), child_(Launch(log_, abortAfterReady)) {}

  // Reads what the program sent, for up to ms milliseconds.
  void Pump(int ms) {
    child_.Pump(ms);
    const std::string& out = child_.out();
    if (rendered_ == out.size()) return;
    screen_.Feed(std::string_view(out).substr(rendered_), Encoding::kUtf8);
    rendered_ = out.size();
  }

  std::vector<std::string> LogLines() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Pumps output until the log has n lines.
  bool WaitForLog(std::size_t n) {
    for (int waited = 0; waited < kGiveUpMs; waited += 10) {
      if (LogLines().size() >= n) return true;
      Pump(10);
    }
    return false;
  }

  // Pumps output until the rendered screen equals the model; the last diff otherwise.
  std::string WaitForScreen(const Console& model) {
    std::string diff;
    for (int waited = 0; waited < kGiveUpMs; waited += 10) {
      diff = DiffAgainstConsole(screen_, model);
      if (diff.empty()) return diff;
      Pump(10);
    }
    return diff;
  }

  void Type(std::string_view keys) { ASSERT_TRUE(child_.SendToTerminal(keys)); }

  // Waits for the program to end, pumping its output; the wait status.
  int WaitForExit() {
    if (!child_.Wait(std::chrono::milliseconds(kGiveUpMs))) return -1;
    Pump(0);
    return *child_.RawStatus();
  }

  termios Mode() const { return child_.TerminalMode(); }
  const termios& Before() const { return child_.InitialTerminalMode(); }
  pid_t Pid() const { return child_.pid(); }
  const VtermScreen& Screen() const { return screen_; }
  const std::string& Output() const { return child_.out(); }

 private:
  static ChildLaunch Launch(const std::string& log, bool abortAfterReady) {
    ChildLaunch launch;
    launch.argv = {VARN_TERMINAL_DEMO, log};
    if (abortAfterReady) launch.argv.push_back("--abort-after-ready");
    launch.in = launch.out = Stream::kTerminal;
    launch.err = Stream::kInherit;
    launch.rows = Console::kRows;
    launch.columns = Console::kColumns;
    launch.holdSlave = true;
    return launch;
  }

  std::string log_;
  ChildProcess child_;
  std::size_t rendered_ = 0;
  VtermScreen screen_;
};

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(HostTerminalOnPty, ScreenKeysAndModeAfterSigterm) {
  TempDir dir;
  DemoOnPty demo(dir);
  ASSERT_TRUE(demo.WaitForLog(1)) << "the demo never drew its screen";

  Console model;
  DrawDemoScreen(model);
  const std::string diff = demo.WaitForScreen(model);
  ASSERT_EQ(diff, "") << "first frame";
  EXPECT_EQ(demo.Screen().CursorColumn(), model.WhereX());
  EXPECT_EQ(demo.Screen().CursorRow(), model.WindowTop() + model.WhereY() - 1);
  EXPECT_FALSE(demo.Mode().c_lflag & ICANON) << "raw mode while the program runs";

  struct Typed {
    std::string bytes;
    std::vector<std::uint8_t> keys;
  };
  const Typed typed[] = {
      {"\x1bOP", {0, scan::kF1}},
      {"\x1b[21~", {0, scan::kF10}},
      {"\x1b[[E", {0, scan::kF5}},
      {"\x1b[A", {0, scan::kUp}},
      {"\x1b[3~", {0, scan::kDel}},
      {"\xc3\xa9", {0x82}},
      {"x", {'x'}},
      {"\x7f", {8}},
      {"\x1b", {27}},
      {"z", {'z'}},
  };
  std::vector<std::string> expectedLog = {"ready"};
  for (const auto& t : typed) {
    demo.Type(t.bytes);
    for (std::uint8_t key : t.keys) {
      ShowKey(model, key);
      expectedLog.push_back(std::to_string(key));
    }
    ASSERT_TRUE(demo.WaitForLog(expectedLog.size())) << "no key for " << t.bytes.size() << " bytes";
  }
  EXPECT_EQ(demo.LogLines(), expectedLog);
  EXPECT_EQ(demo.WaitForScreen(model), "") << "frame after the keys (redrawn by difference)";

  kill(demo.Pid(), SIGTERM);
  const int status = demo.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(demo.LogLines().back(), "exit") << "exit procedures ran";
  EXPECT_TRUE(SameMode(demo.Mode(), demo.Before())) << "terminal mode restored";
  EXPECT_NE(demo.Output().rfind("\x1b[?25h"), std::string::npos) << "cursor shown again";
}

TEST(HostTerminalOnPty, ModeRestoredOnEveryEnding) {
  struct Case {
    const char* name;
    int signal;  // 0: the program crashes by itself
    bool exitsNormally;
  };
  const Case cases[] = {
      {"SIGHUP", SIGHUP, true},
      {"SIGINT", SIGINT, true},
      {"abort", 0, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    DemoOnPty demo(dir, c.signal == 0);
    ASSERT_TRUE(demo.WaitForLog(1)) << c.name;
    if (c.signal != 0) kill(demo.Pid(), c.signal);
    const int status = demo.WaitForExit();
    ASSERT_NE(status, -1) << c.name;
    EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 0, c.exitsNormally)
        << c.name << " status " << status;
    if (!c.exitsNormally) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << c.name;
    }
    EXPECT_TRUE(SameMode(demo.Mode(), demo.Before())) << c.name;
  }
}

}  // namespace
}  // namespace varn::test
