// A key wait with one descriptor sleeps in the read that takes the key: what
// ends that read (the key, a hang-up, a request to end, the tick), the lines
// that cannot sleep that way, and the tick going with the session.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/host/lines/stdio_line.h"
#include "platform/host/session/host_session.h"
#include "platform/host/session/read_tick.h"
#include "platform/host/session/signals.h"

namespace varn::host {
namespace {

// The real kernel, with the reads that sleep and the polls counted, and the
// tick's period set by the test (0: the session's own).
class CountingSys : public Sys {
 public:
  ssize_t ReadUntilTick(int fd, void* buffer, std::size_t count, int tickMs) override {
    ++sleepingReads;
    return host::ReadUntilTick(fd, buffer, count, tickMsOverride > 0 ? tickMsOverride : tickMs);
  }
  void StopTick() override { StopReadTick(); }
  // Polls that may sleep (a look that does not, poll(0), is not counted).
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override {
    if (timeoutMs != 0) ++polls;
    return Sys::Poll(fds, count, timeoutMs);
  }
  int tickMsOverride = 0;
  int sleepingReads = 0;
  int polls = 0;
};

struct Pipe {
  Pipe() {
    if (::pipe(fd) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    CloseWriter();
    ::close(fd[0]);
  }
  void Put(const std::string& bytes) const {
    ASSERT_EQ(::write(fd[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (fd[1] >= 0) ::close(fd[1]);
    fd[1] = -1;
  }
  int fd[2];
};

// A line comes alive with a look of its own (a poll that does not sleep).
void Activate(StdioLine& line) { line.ByteWaiting(); }

IdleState KeyWait() {
  IdleState state;
  state.waitingForKey = true;
  return state;
}

// Runs `act` on another thread after a short while, and puts a byte of its own
// on the line much later: a read that nothing else ends still ends, with that
// byte, and the test sees it was not ended the way it should have been.
class Later {
 public:
  Later(Pipe& in, std::function<void()> act) : in_(in) {
    thread_ = std::thread([this, act = std::move(act)] {
      sigset_t alarm;  // the tick is the waiting thread's to take
      sigemptyset(&alarm);
      sigaddset(&alarm, SIGALRM);
      ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (act) act();
      for (int i = 0; i < 100 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!done_ && in_.fd[1] >= 0) in_.Put("!");
    });
  }
  ~Later() {
    done_ = true;
    thread_.join();
  }

 private:
  Pipe& in_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class ReadSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    ClearTerminationRequest();
  }
  void TearDown() override { ClearTerminationRequest(); }
};

TEST_F(ReadSleep, WhatEndsTheReadThatTakesTheKey) {
  struct Case {
    const char* name;
    int tickMs;  // the tick's period in this row
    enum { kKey, kHangUp, kTerminate, kNothing, kNothingAlarmBlocked } what;
    bool wantCarrier, wantEnding;
    std::optional<std::uint8_t> wantByte;
  };
  const Case cases[] = {
      {"a key: taken", 60000, Case::kKey, true, false, 'k'},
      {"the caller hangs up: the carrier drops", 60000, Case::kHangUp, false, false, std::nullopt},
      {"SIGTERM: the ending runs at once, not at the tick", 60000, Case::kTerminate, true, true, std::nullopt},
      {"nothing comes: the tick ends the read", 50, Case::kNothing, true, false, std::nullopt},
      {"nothing comes, SIGALRM blocked by whoever started us: the tick still ends it", 50,
       Case::kNothingAlarmBlocked, true, false, std::nullopt},
  };
  const pthread_t waiter = ::pthread_self();
  for (const Case& c : cases) {
    ClearTerminationRequest();
    sigset_t alarm, mask;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(c.what == Case::kNothingAlarmBlocked ? SIG_BLOCK : SIG_UNBLOCK, &alarm, &mask);
    CountingSys sys;
    sys.tickMsOverride = c.tickMs;
    Pipe in, out;
    bool ended = false;
    {
      HostSession session(sys);
      session.SetTerminationHandler([&] { ended = true; });
      StdioLine line(sys, in.fd[0], out.fd[1]);
      session.Add(&line);
      Activate(line);
      {
        Later later(in, [&] {
          if (c.what == Case::kKey) in.Put("k");
          if (c.what == Case::kHangUp) in.CloseWriter();
          if (c.what == Case::kTerminate) ::pthread_kill(waiter, SIGTERM);
        });
        session.Idle(KeyWait());
      }
      EXPECT_EQ(sys.sleepingReads, 1) << c.name;
      EXPECT_EQ(sys.polls, 0) << c.name << ": the read was the whole wait";
      EXPECT_EQ(line.carrier(), c.wantCarrier) << c.name;
      EXPECT_EQ(ended, c.wantEnding) << c.name;
      EXPECT_EQ(line.Receive(), c.wantByte) << c.name;
      session.Remove(&line);
    }
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  }
}

TEST_F(ReadSleep, ALineThatCannotBlockIsPolledAndNotAskedAgain) {
  // Input whose open file is non-blocking (a terminal shared with the
  // non-blocking output looks like this): the read answers EAGAIN once, and
  // from then on the wait is a poll.
  CountingSys sys;
  Pipe in, out;
  ASSERT_EQ(::fcntl(in.fd[0], F_SETFL, ::fcntl(in.fd[0], F_GETFL) | O_NONBLOCK), 0);
  HostSession session(sys);
  StdioLine line(sys, in.fd[0], out.fd[1]);
  session.Add(&line);
  Activate(line);
  for (const char key : std::string("ab")) {
    {
      Later later(in, [&] { in.Put(std::string(1, key)); });
      session.Idle(KeyWait());
    }
    EXPECT_EQ(line.Receive(), std::optional<std::uint8_t>(key));
    session.Poll();  // the program's look for input, as a key wait makes it
  }
  EXPECT_EQ(sys.sleepingReads, 1);
  EXPECT_EQ(sys.polls, 2);
  session.Remove(&line);
}

TEST_F(ReadSleep, AWaitWithSomethingDueOrTwoDescriptorsIsAPoll) {
  CountingSys sys;
  Pipe in, out, other;
  HostSession session(sys);
  StdioLine line(sys, in.fd[0], out.fd[1]);
  session.Add(&line);
  Activate(line);
  in.Put("k");
  IdleState due = KeyWait();
  due.actAtMs = sys.MonotonicMs() + 300;  // the time limit is looked at before the tick
  session.Idle(due);
  EXPECT_EQ(line.Receive(), std::optional<std::uint8_t>('k'));
  session.Poll();
  StdioLine second(sys, other.fd[0], out.fd[1]);  // a second descriptor to wait on
  session.Add(&second);
  Activate(second);
  in.Put("j");
  session.Idle(KeyWait());
  EXPECT_EQ(line.Receive(), std::optional<std::uint8_t>('j'));
  EXPECT_EQ(sys.sleepingReads, 0);
  EXPECT_EQ(sys.polls, 2);
  session.Remove(&second);
  session.Remove(&line);
}

TEST_F(ReadSleep, TheTickGoesWithTheSession) {
  // A tick left running would cut every later blocking call of the process
  // short once a second.
  CountingSys sys;
  Pipe in, out;
  {
    HostSession session(sys);
    StdioLine line(sys, in.fd[0], out.fd[1]);
    session.Add(&line);
    Activate(line);
    in.Put("k");
    session.Idle(KeyWait());
    itimerval running{};
    ASSERT_EQ(::getitimer(ITIMER_REAL, &running), 0);
    EXPECT_TRUE(running.it_interval.tv_sec != 0 || running.it_interval.tv_usec != 0) << "the tick runs";
    session.Remove(&line);
  }
  itimerval after{};
  ASSERT_EQ(::getitimer(ITIMER_REAL, &after), 0);
  EXPECT_EQ(after.it_value.tv_sec, 0);
  EXPECT_EQ(after.it_value.tv_usec, 0);
  EXPECT_EQ(after.it_interval.tv_sec, 0);
  EXPECT_EQ(after.it_interval.tv_usec, 0);
  struct sigaction alarm {};
  ASSERT_EQ(::sigaction(SIGALRM, nullptr, &alarm), 0);
  EXPECT_EQ(alarm.sa_handler, SIG_DFL) << "SIGALRM's earlier action is back";
}

}  // namespace
}  // namespace varn::host
