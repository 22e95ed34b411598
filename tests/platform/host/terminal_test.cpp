// The host terminal in-process, on a scripted terminal: what it draws (rendered
// by libvterm), how little a change costs, its keys, its mode on the way out.
#include "platform/host/terminal/terminal.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <random>
#include <string>

#include "platform/devices/keyboard.h"
#include "platform/host/session/signals.h"
#include "support/test_machine.h"
#include "support/vterm_screen.h"

namespace varn::host {
namespace {

constexpr int kTty = 0;

// A terminal on fd 0 (input) and 1 (output): its mode, what was written to it,
// input waiting to be read.
class ScriptedTty : public Sys {
 public:
  ScriptedTty() {
    mode.c_lflag = ICANON | ECHO | ISIG;
    mode.c_iflag = ICRNL | IXON;
    mode.c_oflag = OPOST;
  }
  int TcGetAttr(int fd, struct termios* t) override {
    if (!isTerminal || fd != kTty) return errno = ENOTTY, -1;
    *t = mode;
    return 0;
  }
  int TcSetAttr(int fd, int, const struct termios* t) override {
    if (fd != kTty) return errno = ENOTTY, -1;
    mode = *t;
    ++modeChanges;
    return 0;
  }
  int IsATty(int fd) override { return isTerminal && fd == kTty; }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    if (request != TIOCGWINSZ || (fd != kTty && fd != 1)) return errno = ENOTTY, -1;
    *static_cast<winsize*>(arg) = size;
    return 0;
  }
  ssize_t Write(int fd, const void* data, std::size_t count) override {
    if (fd != 1) return errno = EBADF, -1;
    if (hungUp) return errno = EIO, -1;
    output.append(static_cast<const char*>(data), count);
    return static_cast<ssize_t>(count);
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    if (fd != kTty) return errno = EBADF, -1;
    if (input.empty()) return hungUp ? 0 : (errno = EAGAIN, -1);
    std::string chunk = input.front();
    input.pop_front();
    const std::size_t n = std::min(count, chunk.size());
    chunk.copy(static_cast<char*>(buffer), n);
    return static_cast<ssize_t>(n);
  }
  int Poll(struct pollfd* fds, nfds_t count, int) override {
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
      fds[i].revents = fds[i].fd == kTty && (!input.empty() || hungUp) ? POLLIN : 0;
      ready += fds[i].revents != 0;
    }
    return ready;
  }
  std::int64_t MonotonicMs() override { return now; }
  void SleepMs(int) override {}

  termios mode{};
  winsize size{25, 80, 0, 0};
  int modeChanges = 0;
  bool isTerminal = true;
  bool hungUp = false;
  std::string output;
  std::deque<std::string> input;
  std::int64_t now = 0;
};

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

class HostTerminalTest : public testing::Test {
 protected:
  HostTerminalTest() : session_(tty_), terminal_(*machine_, session_) { machine_->SetHost(&session_); }
  ~HostTerminalTest() override { ClearTerminationRequest(); }

  // Renders everything written so far on a fresh terminal.
  std::string Diff() {
    test::VtermScreen screen;
    screen.Feed(tty_.output, test::Encoding::kUtf8);
    return test::DiffAgainstConsole(screen, machine_->console());
  }

  ScriptedTty tty_;
  test::TestMachine machine_;
  HostSession session_;
  HostTerminal terminal_;
};

TEST_F(HostTerminalTest, DrawsTheConsoleAndThenOnlyWhatChanged) {
  const termios before = tty_.mode;
  ASSERT_TRUE(terminal_.Start());
  EXPECT_FALSE(tty_.mode.c_lflag & (ICANON | ECHO)) << "raw while it runs";
  EXPECT_TRUE(tty_.mode.c_lflag & ISIG) << "Ctrl-C still ends the program";
  Console& console = machine_->console();
  for (int b = 0; b < 256; ++b) {
    console.SetAttr(static_cast<std::uint8_t>(b));
    if (b != 7 && b != 8 && b != 10 && b != 13) console.WriteChar(static_cast<std::uint8_t>(b));
  }
  machine_->Flush();
  EXPECT_EQ(Diff(), "");

  const std::size_t before2 = tty_.output.size();
  console.GotoXY(40, 12);
  console.SetAttr(0x9E);
  console.Write("Hi");
  machine_->Flush();
  const std::size_t changeBytes = tty_.output.size() - before2;
  EXPECT_EQ(Diff(), "");
  EXPECT_LT(changeBytes, 60u) << "two cells cost a cursor move, a colour and two glyphs";

  const std::size_t before3 = tty_.output.size();
  machine_->Flush();
  EXPECT_EQ(tty_.output.size(), before3) << "nothing changed, nothing sent";

  // A scroll of the whole screen redraws, and still agrees.
  console.SetWindow(1, 25);
  console.GotoXY(1, 25);
  console.Write("\r\nlast\r\n");
  console.SetCursorShape(0x20, 0);
  machine_->Flush();
  EXPECT_EQ(Diff(), "");
  EXPECT_NE(tty_.output.rfind("\x1b[?25l"), std::string::npos) << "hidden cursor";

  terminal_.Stop();
  EXPECT_TRUE(SameMode(tty_.mode, before));
  EXPECT_EQ(tty_.output.substr(tty_.output.rfind("\x1b[0m")).find("\x1b[?25h"), 4u)
      << "cursor shown at the end";
}

TEST_F(HostTerminalTest, ScrollingTextScrollsTheTerminalNotEveryCell) {
  ASSERT_TRUE(terminal_.Start());
  Console& console = machine_->console();
  console.GotoXY(1, 25);
  console.SetAttr(0x1F);
  console.Write(" status line ");
  console.SetWindow(1, 24);
  console.SetAttr(0x0A);
  for (int i = 0; i < 30; ++i)
    console.Write("\r\nline " + std::to_string(i) + " of the text, long enough to cost");
  machine_->Flush();
  ASSERT_EQ(Diff(), "");
  struct Case {
    const char* name;
    std::string text;
    std::size_t maxBytes;  // redrawing the 24 rows instead would cost some 2000
  };
  const Case cases[] = {
      {"one line", "\r\none more line", 200},
      {"three lines", "\r\na\r\nb\r\nc", 400},
      {"a line ending in a glyph", "\r\n\x1b", 200},
  };
  for (const auto& c : cases) {
    const std::size_t before = tty_.output.size();
    console.Write(c.text);
    machine_->Flush();
    EXPECT_EQ(Diff(), "") << c.name;
    EXPECT_LE(tty_.output.size() - before, c.maxBytes) << c.name;
  }
  EXPECT_NE(tty_.output.find("\x1b[1;24r"), std::string::npos) << "the window is the scrolling region";
}

TEST_F(HostTerminalTest, ATerminalSmallerThanTheConsoleIsAskedFor80x25) {
  struct Case {
    unsigned short rows, columns;
    bool asked;
  };
  const Case cases[] = {{24, 80, true}, {25, 80, false}, {50, 132, false}, {25, 79, true}, {0, 0, false}};
  for (const auto& c : cases) {
    ScriptedTty tty;
    tty.size = winsize{c.rows, c.columns, 0, 0};
    test::TestMachine machine;
    HostSession session(tty);
    HostTerminal terminal(*machine, session);
    ASSERT_TRUE(terminal.Start());
    EXPECT_EQ(tty.output.find("\x1b[8;25;80t") != std::string::npos, c.asked) << c.rows << "x" << c.columns;
  }
}

TEST_F(HostTerminalTest, AnyMixOfConsoleWorkDrawsTrue) {
  // Random work of every kind the programs do, flushed at random points; the
  // terminal, rendering the whole stream, must show the console after each flush.
  ASSERT_TRUE(terminal_.Start());
  Console& console = machine_->console();
  std::mt19937 random(20261222);  // fixed: the same run every time
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  test::VtermScreen screen;
  std::size_t fed = 0;
  for (int step = 0; step < 3000; ++step) {
    switch (pick(9)) {
      case 0:
        console.Write(std::string(static_cast<std::size_t>(1 + pick(90)), static_cast<char>(32 + pick(224))));
        break;
      case 1:
        console.Write("\r\n");
        break;
      case 2:
        console.SetAttr(static_cast<std::uint8_t>(pick(256)));
        break;
      case 3:
        console.GotoXY(1 + pick(80), 1 + pick(25));
        break;
      case 4: {
        const int top = 1 + pick(25);
        console.SetWindow(top, top + pick(26 - top));
        break;
      }
      case 5:
        if (pick(8) == 0) console.ClearScreen();
        break;
      case 6:
        console.ClearEol();
        break;
      case 7:
        console.SetCursorShape(pick(2) ? 0x20 : 6, 7);
        break;
      default:
        console.WriteChar(static_cast<std::uint8_t>(pick(256)));
        break;
    }
    if (pick(4) == 0) {
      machine_->Flush();
      screen.Feed(std::string_view(tty_.output).substr(fed), test::Encoding::kUtf8);
      fed = tty_.output.size();
      const std::string diff = test::DiffAgainstConsole(screen, console);
      ASSERT_EQ(diff, "") << "after step " << step;
      ASSERT_EQ(screen.CursorVisible(), !console.CursorHidden()) << "after step " << step;
      ASSERT_EQ(screen.CursorRow(), console.WindowTop() + console.WhereY() - 1) << "after step " << step;
      ASSERT_EQ(screen.CursorColumn(), console.WhereX()) << "after step " << step;
    }
  }
  EXPECT_NE(tty_.output.find("\x1b[r"), std::string::npos) << "the mix includes scrolled regions";
}

TEST_F(HostTerminalTest, EchoAtTheCursorIsJustTheGlyph) {
  ASSERT_TRUE(terminal_.Start());
  machine_->console().Write("> ");
  machine_->Flush();
  const std::size_t before = tty_.output.size();
  machine_->console().Write("k");
  machine_->Flush();
  EXPECT_EQ(tty_.output.substr(before), "k");
}

TEST_F(HostTerminalTest, KeysArriveDecodedAndALoneEscAfterItsWait) {
  ASSERT_TRUE(terminal_.Start());
  tty_.input = {"\x1b[[A\xc3\xa9", "\x1b"};
  session_.Wait(0);
  session_.Wait(0);
  Keyboard& keyboard = machine_->keyboard();
  ASSERT_EQ(keyboard.Pending(), 3u);
  EXPECT_EQ(keyboard.Take(), 0);
  EXPECT_EQ(keyboard.Take(), scan::kF1);
  EXPECT_EQ(keyboard.Take(), 0x82);
  machine_->clock().Delay(static_cast<int>(KeyDecoder::kLoneEscWaitMs));
  session_.Wait(0);
  ASSERT_EQ(keyboard.Pending(), 1u) << "the ESC waits on the machine's clock";
  EXPECT_EQ(keyboard.Take(), 27);
}

TEST_F(HostTerminalTest, TheConsolesBeepReachesTheTerminalOnceAQuarterSecondAtMost) {
  machine_->console().Write("\a");  // before the terminal was taken: not ours to ring
  ASSERT_TRUE(terminal_.Start());
  struct Step {
    const char* name;
    int waitMs;  // on the machine's clock, before the beeps
    int beeps;
    long bels;  // BELs the terminal has had after the flush
  };
  const Step steps[] = {
      {"a start-up error's three beeps", 0, 3, 1},
      {"another at once", 0, 1, 1},
      {"another 100 ms later", 100, 1, 1},
      {"250 ms after the BEL", 150, 1, 2},
      {"a flush without a beep", 1000, 0, 2},
      {"a beep long after", 0, 1, 3},
  };
  for (const Step& step : steps) {
    machine_->clock().Delay(step.waitMs);
    for (int i = 0; i < step.beeps; ++i) machine_->console().Write("\a");
    terminal_.Flush();
    EXPECT_EQ(std::count(tty_.output.begin(), tty_.output.end(), '\a'), step.bels) << step.name;
  }
}

TEST_F(HostTerminalTest, ALostTerminalEndsTheProgramAndTheModeComesBack) {
  const termios before = tty_.mode;
  ASSERT_TRUE(terminal_.Start());
  int endings = 0;
  session_.SetTerminationHandler([&] { ++endings; });
  tty_.hungUp = true;
  session_.Wait(0);
  session_.Wait(0);
  EXPECT_EQ(endings, 1);
  EXPECT_EQ(terminal_.PollFd(), -1) << "no more reads from a closed terminal";
  machine_->console().Write("unseen");
  EXPECT_NO_THROW(machine_->Flush());
  EXPECT_EQ(machine_->exits().RunAll(0), 0);
  EXPECT_TRUE(SameMode(tty_.mode, before)) << "the exit procedure gave the mode back";
  EXPECT_FALSE(terminal_.Active());
}

TEST_F(HostTerminalTest, NotATerminalChangesNothing) {
  tty_.isTerminal = false;
  EXPECT_FALSE(HostTerminal::IsTerminal(tty_, kTty));
  EXPECT_FALSE(terminal_.Start());
  EXPECT_EQ(tty_.modeChanges, 0);
  EXPECT_EQ(tty_.output, "");
  EXPECT_TRUE(machine_->exits().Empty());
}

TEST_F(HostTerminalTest, TheDestructorRestoresAndTheExitProcedureOutlivesIt) {
  const termios before = tty_.mode;
  {
    HostTerminal second(*machine_, session_);
    ASSERT_TRUE(second.Start());
  }
  EXPECT_TRUE(SameMode(tty_.mode, before));
  EXPECT_EQ(machine_->exits().RunAll(0), 0) << "the exit procedure of a gone terminal does nothing";
}

TEST(SgrForAttribute, PcColoursInAnsiOrder) {
  struct Case {
    std::uint8_t attr;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m"},   {0x1E, "\x1b[0;93;44m"}, {0x4C, "\x1b[0;91;41m"},
      {0x8F, "\x1b[0;5;97;40m"}, {0x36, "\x1b[0;33;46m"}, {0x70, "\x1b[0;30;47m"},
  };
  for (const auto& c : cases) EXPECT_EQ(SgrForAttribute(c.attr), c.sgr) << int(c.attr);
}

}  // namespace
}  // namespace varn::host
