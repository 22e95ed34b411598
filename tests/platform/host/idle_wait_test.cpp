// The host's side of an idle program: how long an idle call may sleep, one
// poll() for each wake-up, the input that came during a delay taken at its end,
// and delays on a timeline of absolute deadlines.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <memory>
#include <string>
#include <vector>

#include "comm/com_port.h"
#include "door/io/door.h"
#include "platform/host/files/posix_files.h"
#include "platform/host/lines/stdio_line.h"
#include "platform/host/session/host_session.h"
#include "platform/host/session/wall_clock.h"
#include "platform/host/terminal/sysop_view.h"
#include "platform/host/terminal/terminal.h"
#include "platform/machine/machine.h"
#include "support/door_records_edit.h"
#include "support/test_machine.h"

namespace varn::host {
namespace {

// A clock that moves only when told; poll() answers from the real descriptors
// at once and then counts as having slept `sleptMs`.
class StillSys : public Sys {
 public:
  std::int64_t MonotonicMs() override { return nowMs; }
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override {
    ++polls;
    timeouts.push_back(timeoutMs);
    const int n = realPoll ? ::poll(fds, count, 0) : 0;
    nowMs += sleptMs;
    return n;
  }
  void SleepMs(int ms) override { timeouts.push_back(ms); }
  std::int64_t nowMs = 10000;
  std::int64_t sleptMs = 0;
  bool realPoll = false;
  int polls = 0;
  std::vector<int> timeouts;
};

// An endpoint with a descriptor to wait on, a tick of its own and, if asked, a
// person watching the console.
class FakeEndpoint : public HostEndpoint {
 public:
  int PollFd() const override { return 7; }
  std::int64_t WakeAtMs() const override { return wakeAtMs; }
  bool ShowsConsole() const override { return shows; }
  bool HoldsInput() const override { return holds; }
  std::int64_t wakeAtMs = IdleState::kNever;
  bool shows = false;
  bool holds = false;
};

TEST(HostSessionIdle, SleepsUntilTheNextThingDue) {
  constexpr std::int64_t kNow = 10000;
  constexpr std::int64_t kNever = IdleState::kNever;
  struct Case {
    const char* name;
    bool keyWait;
    std::int64_t actAt, consoleAt, endpointWake;
    bool shown;
    int wantTimeoutMs;
    bool inputHeld = false;  // an endpoint holds input read ahead
  };
  const Case cases[] = {
      {"outside a key wait: input taken, no sleep", false, kNow + 500, kNever, kNever, false, 0},
      {"key wait with nothing due: the longest sleep", true, kNever, kNever, kNever, false,
       HostSession::kMaxSleepMs},
      {"the time limit due in 300 ms", true, kNow + 300, kNever, kNever, false, 300},
      {"a due time already past: no sleep", true, kNow - 40, kNever, kNever, false, 0},
      {"a far due time: the longest sleep", true, kNow + 60000, kNever, kNever, false, HostSession::kMaxSleepMs},
      {"the status line's second, nobody sees it", true, kNow + 30000, kNow + 200, kNever, false,
       HostSession::kMaxSleepMs},
      {"the status line's second, a terminal shows it", true, kNow + 30000, kNow + 200, kNever, true, 200},
      {"a lone ESC's wait comes first", true, kNow + 300, kNow + 200, kNow + 60, true, 60},
      {"input read ahead and not received: no sleep", true, kNever, kNever, kNever, false, 0, true},
      {"input read ahead, the time limit due: no sleep", true, kNow + 300, kNever, kNever, false, 0, true},
  };
  for (const Case& c : cases) {
    StillSys sys;
    sys.nowMs = kNow;
    HostSession session(sys);
    FakeEndpoint endpoint;
    endpoint.wakeAtMs = c.endpointWake;
    endpoint.shows = c.shown;
    endpoint.holds = c.inputHeld;
    session.Add(&endpoint);
    IdleState state;
    state.waitingForKey = c.keyWait;
    state.actAtMs = c.actAt;
    state.consoleChangesAtMs = c.consoleAt;
    session.Idle(state);
    ASSERT_EQ(sys.polls, 1) << c.name << ": one poll() an idle call";
    EXPECT_EQ(sys.timeouts.front(), c.wantTimeoutMs) << c.name;
  }
}

struct Pipe {
  Pipe() {
    if (::pipe(fd) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  void Put(const std::string& bytes) const { ASSERT_EQ(::write(fd[1], bytes.data(), bytes.size()), 1); }
  int fd[2];
};

TEST(HostSessionIdle, OneWakeUpIsOnePoll) {
  // The key comes half a second into the sleep: neither the session's own
  // throttled look nor the caller's line may poll again straight after.
  StillSys sys;
  sys.realPoll = true;
  Pipe in, out;
  HostSession session(sys);
  StdioLine line(sys, in.fd[0], out.fd[1]);
  session.Add(&line);
  EXPECT_FALSE(line.ByteWaiting());  // the line comes alive with a look of its own
  sys.polls = 0;
  in.Put("k");
  sys.sleptMs = 500;
  IdleState waiting;
  waiting.waitingForKey = true;
  session.Idle(waiting);
  sys.sleptMs = 0;
  ASSERT_EQ(line.Receive(), std::optional<std::uint8_t>('k'));
  for (int pass = 0; pass < 100; ++pass) {
    line.ByteWaiting();
    session.Poll();
  }
  EXPECT_EQ(sys.polls, 1) << "polls after one wake-up and 100 passes within the same millisecond";
  session.Remove(&line);
}

TEST(HostSessionIdle, NoSleepOnInputThatThePassesHaveNotLookedForYet) {
  // Two idle calls in a row (as OS/2's release makes them): the key that
  // ended the first must not wait out a second sleep before the program looks.
  // Once a pass has looked (Poll), the next key wait sleeps at its first call.
  struct Case {
    const char* name;
    bool passLooks;  // a pass of the key wait between the two idle calls
    std::vector<int> timeouts;
  };
  const Case cases[] = {
      {"the second call of one release: no wait at all (it looked just now)", false, {HostSession::kMaxSleepMs}},
      {"the next key wait, after the passes looked", true, {HostSession::kMaxSleepMs, HostSession::kMaxSleepMs}},
  };
  for (const Case& c : cases) {
    StillSys sys;
    sys.realPoll = true;
    Pipe in, out;
    HostSession session(sys);
    StdioLine line(sys, in.fd[0], out.fd[1]);
    session.Add(&line);
    line.ByteWaiting();  // the line comes alive
    in.Put("k");
    IdleState waiting;
    waiting.waitingForKey = true;
    sys.timeouts.clear();
    session.Idle(waiting);  // wakes with the key
    if (c.passLooks) {
      ASSERT_EQ(line.Receive(), std::optional<std::uint8_t>('k'));
      session.Poll();  // within the throttle: no poll() of its own
    }
    session.Idle(waiting);
    EXPECT_EQ(sys.timeouts, c.timeouts) << c.name;
    session.Remove(&line);
  }
}

// The real kernel; a poll() that would have slept (it may wait and nothing
// is ready) is counted and returns at once instead.
class SleepCountingSys : public Sys {
 public:
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override {
    const int n = Sys::Poll(fds, count, 0);
    if (timeoutMs != 0 && n == 0) ++sleeps;
    return n;
  }
  int sleeps = 0;
};

TEST(HostSessionIdle, ARunOfNulsBeforeAKeyIsTakenWithoutSleeping) {
  // All of it waits in the pipe before the key wait begins: the caller's line
  // reads it ahead, the key wait passes the NULs over as no key, and no idle
  // call of the wait may sleep while any of it is still to come.
  struct Case {
    const char* name;
    std::size_t nuls;
    DriverKind driver;
  };
  const Case cases[] = {
      {"1,000 NULs, the built-in UART", 1000, DriverKind::kUart},
      {"64 KiB of NULs, the built-in UART", 64 * 1024, DriverKind::kUart},
      {"64 KiB of NULs, the FOSSIL driver", 64 * 1024, DriverKind::kFossil},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SleepCountingSys sys;
    Pipe in, out;
    ASSERT_GE(::fcntl(in.fd[1], F_SETPIPE_SZ, static_cast<int>(2 * c.nuls + 4096)), static_cast<int>(c.nuls + 1))
        << "a pipe that holds it all";
    const std::string typed = std::string(c.nuls, '\0') + "k";
    ASSERT_EQ(::write(in.fd[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    HostSession session(sys);
    Machine machine(std::make_unique<WallClock>(sys), std::make_unique<PosixFileSystem>("/nowhere/varn", sys));
    machine.SetHost(&session);
    StdioLine line(sys, in.fd[0], out.fd[1]);
    WireCallerLine(line, machine, session);
    {
      Door door(machine);
      test::EditDoorRecords(door, [](DoorRecords& r) { r.caller.LocalMode = false; });
      door.SetMinutesAtStart(60);
      door.TakeStartTime();
      door.comPort().SetPortTable(door.comPort().GetPortTable());
      if (c.driver == DriverKind::kFossil) door.comPort().SelectDriver(DriverKind::kFossil);
      door.comPort().OpenPort(1);
      door.comPort().SetSpeed(38400);
      EXPECT_EQ(door.DoorReadKey(), 'k');
      EXPECT_EQ(sys.sleeps, 0) << "idle calls that slept with input waiting";
      EXPECT_FALSE(line.HoldsInput());
    }
    UnwireCallerLine(line, machine, session);
  }
}

TEST(HostSessionIdle, InputThatCameDuringADelayIsThereAtItsEnd) {
  StillSys sys;
  sys.realPoll = true;
  Pipe in, out;
  test::TestMachine tm;
  HostSession session(sys);
  StdioLine line(sys, in.fd[0], out.fd[1]);
  tm->SetHost(&session);
  session.Add(&line);
  EXPECT_FALSE(line.ByteWaiting());  // looked just now: the next asks are throttled
  in.Put("R");
  tm->Delay(2);
  EXPECT_TRUE(line.ByteWaiting()) << "the answer waited in the pipe through the delay";
  session.Remove(&line);
}

TEST(HostSessionIdle, ALoneEscOfTheLocalKeysWakesTheWaitWhenItsTimeIsUp) {
  // The machine's clock and the session's both stand at 0 here, as both read
  // the one monotonic clock on a real host.
  StillSys sys;
  sys.nowMs = 0;
  sys.realPoll = true;
  Pipe in;
  test::TestMachine tm;
  HostSession session(sys);
  PipedKeyboard keys(*tm, session, in.fd[0]);
  session.Add(&keys);
  IdleState waiting;
  waiting.waitingForKey = true;
  EXPECT_EQ(session.SleepFor(waiting), HostSession::kMaxSleepMs);
  in.Put("\x1b");
  session.Idle(IdleState{});
  EXPECT_EQ(session.SleepFor(waiting), KeyDecoder::kLoneEscWaitMs) << "Esc alone, or the start of a sequence";
  tm.clock->Advance(KeyDecoder::kLoneEscWaitMs);
  sys.nowMs = KeyDecoder::kLoneEscWaitMs;
  session.Idle(IdleState{});
  EXPECT_EQ(tm->keyboard().Take(), 27) << "the lone Esc, once its time was up";
  EXPECT_EQ(session.SleepFor(waiting), HostSession::kMaxSleepMs);
  session.Remove(&keys);
}

// The real kernel, but a socket send can be made to find no room, and every
// poll() is looked at: which descriptors it waits on, for what.
class WatchedSys : public Sys {
 public:
  ssize_t Send(int fd, const void* data, std::size_t count, int flags) override {
    if (full) {
      errno = EAGAIN;
      return -1;
    }
    return Sys::Send(fd, data, count, flags);
  }
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override {
    (void)timeoutMs;
    asked.assign(fds, fds + count);
    return ::poll(fds, count, 0);
  }
  short EventsAskedFor(int fd) const {
    for (const pollfd& p : asked)
      if (p.fd == fd) return p.events;
    return 0;
  }
  bool full = false;
  std::vector<pollfd> asked;
};

TEST(HostSessionIdle, ASysopViewWatcherCountsAsSeeingTheConsoleAndIsWaitedOnForRoom) {
  test::TempDir dir;
  const std::string path = (dir / "node1.sock").string();
  test::TestMachine tm;
  WatchedSys sys;
  HostSession session(sys);
  tm->SetHost(&session);
  SysopView view(*tm, session, path);
  std::string error;
  ASSERT_TRUE(view.Start(&error)) << error;
  // A round of the session that does not sleep, however soon after the last.
  auto round = [&session] {
    session.Flush();
    session.TakeInput();
  };
  IdleState waiting;
  waiting.waitingForKey = true;
  waiting.consoleChangesAtMs = sys.MonotonicMs() + 200;
  EXPECT_EQ(session.SleepFor(waiting), HostSession::kMaxSleepMs) << "nobody sees the console yet";

  const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  round();  // the view takes the watcher in
  round();
  ASSERT_EQ(sys.asked.size(), 2u) << "the listening socket and the watcher";
  const int watcher = sys.asked[0].fd == view.PollFd() ? sys.asked[1].fd : sys.asked[0].fd;
  EXPECT_LE(session.SleepFor(waiting), 200) << "a watcher sees the console: its changes count";

  sys.full = true;
  tm->console().Write("a screen the socket has no room for");
  round();
  round();
  EXPECT_TRUE(sys.EventsAskedFor(watcher) & POLLOUT) << "owed a redraw, the watcher waits for room too";
  sys.full = false;
  round();  // room again: the redraw goes
  round();
  EXPECT_FALSE(sys.EventsAskedFor(watcher) & POLLOUT) << "nothing owed: input only";
  char buffer[4096];
  EXPECT_GT(::recv(client, buffer, sizeof buffer, MSG_DONTWAIT), 0);
  ::close(client);
  view.Stop();
}

// The monotonic clock in nanoseconds, moved by the sleeps and by the test.
class TimelineSys : public Sys {
 public:
  std::int64_t MonotonicNs() override { return nowNs; }
  void SleepUntilNs(std::int64_t deadlineNs) override {
    deadlines.push_back(deadlineNs);
    // A sleep ends a little after its deadline; one already past returns at once.
    nowNs = std::max(nowNs, deadlineNs) + lateNs;
  }
  std::int64_t nowNs = 5000000000;
  std::int64_t lateNs = 80000;
  std::vector<std::int64_t> deadlines;
};

TEST(WallClockDelay, DelaysThatFollowAtOnceKeepOneTimeline) {
  constexpr std::int64_t kMs = 1000000;
  struct Step {
    const char* name;
    std::int64_t workNs;  // the program's own time before the delay
    int ms;
    std::int64_t wantDeadlineNs;  // from the start of the first delay
  };
  const Step steps[] = {
      {"the query's wait starts from now", 0, 222, 222 * kMs},
      {"a pass's delay carries on from the wait's end", 20000, 2, 224 * kMs},
      {"and the next", 30000, 2, 226 * kMs},
      {"a pass held up past its deadline: the next delay makes up for it", 3 * kMs, 2, 228 * kMs},
      // The held-up pass left the clock at 229.16 ms.
      {"a delay after real work starts from now", 20 * kMs, 2, 229 * kMs + 160000 + 20 * kMs + 2 * kMs},
      {"no delay: no sleep", 0, 0, -1},
  };
  TimelineSys sys;
  const std::int64_t start = sys.nowNs;
  WallClock clock(sys);
  for (const Step& s : steps) {
    sys.nowNs += s.workNs;
    const std::size_t before = sys.deadlines.size();
    clock.Delay(s.ms);
    if (s.wantDeadlineNs < 0) {
      EXPECT_EQ(sys.deadlines.size(), before) << s.name;
      continue;
    }
    ASSERT_EQ(sys.deadlines.size(), before + 1) << s.name;
    EXPECT_EQ(sys.deadlines.back() - start, s.wantDeadlineNs) << s.name;
  }
}


// poll() answers from the real descriptors at once; a wait to a deadline ends
// at it unless something is ready, and every call is written down.
class DeadlineSys : public TimelineSys {
 public:
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override {
    calls.push_back("poll " + std::to_string(timeoutMs));
    return ::poll(fds, count, 0);
  }
  int PollUntilNs(struct pollfd* fds, nfds_t count, std::int64_t deadlineNs) override {
    calls.push_back("poll-until");
    const int n = ::poll(fds, count, 0);
    if (n == 0) nowNs = std::max(nowNs, deadlineNs) + lateNs;
    return n;
  }
  void SleepUntilNs(std::int64_t deadlineNs) override {
    calls.push_back("sleep-until");
    TimelineSys::SleepUntilNs(deadlineNs);
  }
  std::vector<std::string> calls;
};

TEST(HostSessionDelay, ADelayIsOneWaitOnTheInputAndTheKeyThatCameIsThereAtItsEnd) {
  struct Case {
    const char* name;
    bool keyInPipe;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"nothing comes: one wait to the deadline, no look after it", false, {"poll-until"}},
      {"a key comes: taken at once, the rest slept, then a real look", true,
       {"poll-until", "sleep-until", "poll 0"}},
  };
  for (const Case& c : cases) {
    DeadlineSys sys;
    Pipe in, out;
    HostSession session(sys);
    auto clock = std::make_unique<WallClock>(sys);
    clock->SetSleeper(&session);
    Machine machine(std::move(clock), std::make_unique<PosixFileSystem>("/nowhere/varn", sys));
    machine.SetHost(&session);
    StdioLine line(sys, in.fd[0], out.fd[1]);
    session.Add(&line);
    EXPECT_FALSE(line.ByteWaiting());  // the line comes alive
    if (c.keyInPipe) in.Put("R");
    const std::int64_t start = sys.nowNs;
    sys.calls.clear();
    machine.Delay(2);
    EXPECT_EQ(sys.calls, c.calls) << c.name;
    EXPECT_GE(sys.nowNs - start, 2000000) << c.name << ": the delay lasted its time";
    EXPECT_EQ(line.ByteWaiting(), c.keyInPipe) << c.name;
    session.Remove(&line);
  }
}

}  // namespace
}  // namespace varn::host
