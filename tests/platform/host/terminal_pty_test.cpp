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

#include "platform/console.h"
#include "platform/host/tools/demo_screen.h"
#include "platform/keyboard.h"
#include "support/test_machine.h"
#include "support/vterm_screen.h"

namespace varn::test {
namespace {

// Hang guard only: every wait ends as soon as its condition holds.
constexpr int kGiveUpMs = 20000;

class DemoOnPty {
 public:
  explicit DemoOnPty(const TempDir& dir, bool abortAfterReady = false) : log_((dir / "keys.log").string()) {
    winsize size{};
    size.ws_row = Console::kRows;
    size.ws_col = Console::kColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      close(master_);
      close(slave_);
      if (abortAfterReady) {
        execl(VARN_TERMINAL_DEMO, VARN_TERMINAL_DEMO, log_.c_str(), "--abort-after-ready", nullptr);
      } else {
        execl(VARN_TERMINAL_DEMO, VARN_TERMINAL_DEMO, log_.c_str(), nullptr);
      }
      _exit(127);
    }
  }

  ~DemoOnPty() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // Reads what the program sent, for up to ms milliseconds.
  void Pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), Encoding::kUtf8);
    }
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

  void Type(std::string_view keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // Waits for the program to end, pumping its output; the wait status.
  int WaitForExit() {
    int status = 0;
    for (int waited = 0; waited < kGiveUpMs; waited += 10) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        for (int i = 0; i < 5; ++i) Pump(0);
        return status;
      }
      Pump(10);
    }
    return -1;
  }

  termios Mode() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& Before() const { return before_; }
  pid_t Pid() const { return pid_; }
  const VtermScreen& Screen() const { return screen_; }
  const std::string& Output() const { return output_; }

 private:
  std::string log_;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  termios before_{};
  VtermScreen screen_;
  std::string output_;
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
