// The sysop's terminal under faults at the host seam, on a real pty: short
// writes and EINTR change nothing the terminal receives; a signal during the
// restore still gives the mode back; a terminal that fails (EIO) is given up at
// once, the run is asked to end, and its mode still comes back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "faults/fault_sys.h"
#include "platform/host/session/host_session.h"
#include "platform/host/terminal/terminal.h"
#include "support/test_machine.h"

namespace varn::faults {
namespace {

// A pty whose master side is read on its own thread, so a full screen never
// blocks the writer on the pty's buffer.
class Pty {
 public:
  static constexpr std::string_view kEndMark = "\x01end of the run\x01";
  static constexpr int kGiveUpPolls = 1000;

  Pty() {
    winsize size{};
    size.ws_row = Console::kRows;
    size.ws_col = Console::kColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    tcgetattr(slave_, &before_);
    reader_ = std::thread([this] {
      char buffer[4096];
      // Reads until the end mark that Finish writes behind everything else
      // (a hang guard only bounds the wait).
      for (int idle = 0; received_.find(kEndMark) == std::string::npos && idle < kGiveUpPolls;) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
          ++idle;
          continue;
        }
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        received_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  ~Pty() {
    Finish();
    ::close(master_);
    ::close(slave_);
  }
  // Everything the terminal got, once the writer is done.
  const std::string& Finish() {
    if (reader_.joinable()) {
      [[maybe_unused]] const ssize_t n = ::write(slave_, kEndMark.data(), kEndMark.size());
      reader_.join();
      received_ = received_.substr(0, received_.find(kEndMark));
    }
    return received_;
  }
  int slave() const { return slave_; }
  bool ModeAsBefore() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag;
  }

 private:
  int master_ = -1, slave_ = -1;
  termios before_{};
  std::thread reader_;
  std::string received_;
};

struct Shown {
  std::string bytes;
  bool modeBack = false;
  bool terminationAsked = false;
  std::size_t writesAfterFault = 0;
};

// Starts the terminal, draws a screen, changes part of it, draws again, stops.
Shown ShowScreens(FaultSys& sys) {
  Pty pty;
  test::TestMachine tm;
  host::HostSession session(sys);
  bool ended = false;
  session.SetTerminationHandler([&] { ended = true; });
  Shown shown;
  {
    host::HostTerminal terminal(*tm, session, pty.slave(), pty.slave());
    if (!terminal.Start()) throw std::runtime_error("terminal did not start");
    Console& console = tm->console();
    console.TextColor(14);
    console.TextBackground(1);
    for (int row = 0; row < 30; ++row)
      console.WriteLn("Line of the screen with box art \xC9\xCD\xBB and colour");
    terminal.Flush();
    const std::size_t writes = sys.Count(Call::kWrite);
    console.GotoXY(10, 5);
    console.TextColor(28);
    console.Write("Changed \xB0\xB1\xB2");
    terminal.Flush();
    session.Poll();
    terminal.Stop();
    shown.writesAfterFault = sys.FiredCount() ? sys.Count(Call::kWrite) - writes : 0;
  }
  shown.bytes = pty.Finish();
  shown.modeBack = pty.ModeAsBefore();
  session.Poll();
  shown.terminationAsked = ended;
  return shown;
}

TEST(TerminalUnderFaults, ShortWritesAndEintrChangeNothingShown) {
  FaultSys clean;
  const Shown reference = ShowScreens(clean);
  ASSERT_GT(reference.bytes.size(), 2000u);
  ASSERT_TRUE(reference.modeBack);

  struct Case {
    const char* name;
    std::vector<Fault> faults;
  };
  const Case cases[] = {
      {"every write 5 bytes at most", {{Call::kWrite, "", -1, 1, true, Effect::kShort, 0, 5}}},
      {"EINTR on the first write", {{Call::kWrite, "", -1, 1, false, Effect::kError, EINTR}}},
      {"EINTR on the third write, short fourth",
       {{Call::kWrite, "", -1, 3, false, Effect::kError, EINTR},
        {Call::kWrite, "", -1, 4, false, Effect::kShort, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultSys sys;
    for (const Fault& f : c.faults) sys.Add(f);
    const Shown shown = ShowScreens(sys);
    EXPECT_TRUE(sys.Fired());
    EXPECT_EQ(shown.bytes, reference.bytes) << "the terminal received other bytes";
    EXPECT_TRUE(shown.modeBack);
    EXPECT_FALSE(shown.terminationAsked);
  }
}

TEST(TerminalUnderFaults, ModeComesBackWhenASignalInterruptsTheRestore) {
  // The first tcsetattr makes the terminal raw; the second gives its mode back,
  // waiting for the output to drain, where a SIGTERM or SIGHUP can cut in.
  FaultSys sys;
  sys.Add({Call::kTcSetAttr, "", -1, 2, false, Effect::kError, EINTR});
  const Shown shown = ShowScreens(sys);
  EXPECT_TRUE(sys.Fired());
  EXPECT_TRUE(shown.modeBack) << "the terminal was left raw";
}

TEST(TerminalUnderFaults, AFailingTerminalIsGivenUpAndItsModeRestored) {
  FaultSys sys;
  sys.Add({Call::kWrite, "", -1, 2, true, Effect::kError, EIO});
  const Shown shown = ShowScreens(sys);
  EXPECT_TRUE(sys.Fired());
  EXPECT_EQ(sys.FiredCount(), 1u) << "wrote again to a terminal that had failed";
  EXPECT_TRUE(shown.terminationAsked) << "the run was not told its terminal went away";
  EXPECT_TRUE(shown.modeBack);
}

}  // namespace
}  // namespace varn::faults
