// The host session's poll rounds: termination requests (signals, a lost
// terminal) handled once, the log lines' way to stderr.
#include "platform/host/session/host_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>

#include "platform/host/session/signals.h"
#include "platform/machine/program_end.h"

namespace varn::host {
namespace {

// Time and descriptors of our own: no real waiting, writes kept.
class QuietSys : public Sys {
 public:
  ssize_t Write(int fd, const void* data, std::size_t count) override {
    written[fd].append(static_cast<const char*>(data), count);
    return static_cast<ssize_t>(count);
  }
  int Poll(struct pollfd*, nfds_t, int) override { return 0; }
  std::int64_t MonotonicMs() override { return now += 5; }
  void SleepMs(int) override {}
  std::map<int, std::string> written;
  std::int64_t now = 0;
};

class SignalledSession : public testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    ClearTerminationRequest();
  }
  void TearDown() override { ClearTerminationRequest(); }
  QuietSys sys_;
};

TEST_F(SignalledSession, ASignalCallsTheTerminationHandlerOnce) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    ClearTerminationRequest();
    HostSession session(sys_);
    int calls = 0;
    session.SetTerminationHandler([&] { ++calls; });
    session.Poll();
    EXPECT_EQ(calls, 0) << signal;
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(TerminationSignal(), signal);
    session.Wait(10);
    session.Poll();
    session.Wait(10);
    EXPECT_EQ(calls, 1) << "signal " << signal << ": once, however many rounds follow";
  }
}

TEST_F(SignalledSession, TheDefaultEndsTheProgramWithZero) {
  HostSession session(sys_);
  ::raise(SIGTERM);
  try {
    session.Wait(10);
    FAIL() << "no ending";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  EXPECT_NO_THROW(session.Wait(10)) << "the ending's own exit procedures may poll on";
}

TEST_F(SignalledSession, SigpipeIsIgnored) {
  ASSERT_EQ(::raise(SIGPIPE), 0);  // would have killed the test
  EXPECT_EQ(TerminationSignal(), 0) << "a broken pipe is the line's business, not an ending";
}

TEST_F(SignalledSession, AnEndpointThatLostItsTerminalRequestsTheEnding) {
  HostSession session(sys_);
  int calls = 0;
  session.SetTerminationHandler([&] { ++calls; });
  session.RequestTermination();
  session.Wait(0);
  session.Wait(0);
  EXPECT_EQ(calls, 1);
}

TEST(HostSession, LogLinesGoToStderrUnlessATerminalShowsTheConsole) {
  QuietSys sys;
  HostSession session(sys);
  session.LogLine("VARN.CFG not found");
  session.SetLogToStderr(false);
  session.LogLine("shown on the console");
  EXPECT_EQ(sys.written[2], "VARN.CFG not found\n");
}

// Failure lines are written at once where log lines are; elsewhere they are
// kept, within their bound, until the program says writing is safe.
TEST(HostSession, FailureLinesAreKeptWhileLogLinesAreOff) {
  QuietSys sys;
  HostSession session(sys);
  session.LogFailureLine("first");
  EXPECT_EQ(sys.written[2], "first\n");
  session.SetLogToStderr(false);
  session.LogLine("plain");
  for (std::size_t i = 0; i < HostSession::kMaxHeldFailureLines + 3; ++i) session.LogFailureLine("held \x01");
  EXPECT_EQ(sys.written[2], "first\n");
  EXPECT_TRUE(session.HoldsFailures());
  session.WriteHeldFailures();
  std::string held;
  for (std::size_t i = 0; i < HostSession::kMaxHeldFailureLines; ++i) held += "held \u263A\n";  // CP437 1 as its glyph
  EXPECT_EQ(sys.written[2], "first\n" + held);
  EXPECT_FALSE(session.HoldsFailures());
  session.WriteHeldFailures();
  EXPECT_EQ(sys.written[2], "first\n" + held) << "written once";
}

// A key wait's pass looks for input and then asks whether the session looked
// just now: one clock reading answers both; a question on its own reads the
// clock, and so does one after anything else the session did.
TEST(HostSession, LookedJustNowSharesTheReadingOfTheLookBeforeIt) {
  struct CountedClock : QuietSys {
    std::int64_t MonotonicMs() override {
      ++reads;
      return now;
    }
    int reads = 0;
  } sys;
  HostSession session(sys);
  sys.now = 100;
  session.Poll();  // a look: the poll round runs
  sys.now = 101;
  session.Poll();  // within the interval: only the clock is read
  int reads = sys.reads;
  EXPECT_TRUE(session.LookedJustNow());
  EXPECT_EQ(sys.reads, reads) << "the pass's own reading answers";
  sys.now = 103;  // the interval has gone by
  EXPECT_FALSE(session.LookedJustNow()) << "asked again: the clock is read again";
  EXPECT_EQ(sys.reads, reads + 1);

  sys.now = 104;
  session.Poll();
  sys.now = 105;
  session.Poll();
  session.Flush();  // anything else the session does drops the reading
  sys.now = 200;
  EXPECT_FALSE(session.LookedJustNow());
}

TEST(FindHostOption, NamesAndValues) {
  const std::vector<std::string> args = {"1", "--line=socket", "--sysop-view", "--linear=x"};
  EXPECT_EQ(FindHostOption(args, "line"), "socket");
  EXPECT_EQ(FindHostOption(args, "sysop-view"), "");
  EXPECT_EQ(FindHostOption(args, "lin"), std::nullopt);
  EXPECT_EQ(FindHostOption(args, "view"), std::nullopt);
}

}  // namespace
}  // namespace varn::host
