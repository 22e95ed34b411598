// The caller's line when the caller misbehaves: one who stops reading (the
// write gives up after the stall bound, a request to end cuts it short, the
// inherited descriptor gets its flags back), one who floods us with keys
// (read-ahead bounded, memory given back), and the UTF-8 charset on every backend.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/lines/caller_line.h"
#include "platform/host/lines/serial_line.h"
#include "platform/host/lines/socket_line.h"
#include "platform/host/lines/stdio_line.h"
#include "platform/host/lines/telnet.h"
#include "platform/host/session/signals.h"

namespace varn::host {
namespace {

// The real kernel under a clock that moves only by the time the line waits in
// poll(): a 30 s stall takes no real time.
struct WaitClockSys : Sys {
  std::int64_t now = 0;
  int outputPolls = 0;
  int raiseAtOutputPoll = 0;  // a signal arrives during this wait for output (0: none)
  int signal = SIGTERM;
  std::int64_t MonotonicMs() override { return now; }
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override {
    const bool forOutput = count == 1 && (fds[0].events & POLLOUT);
    if (forOutput && ++outputPolls == raiseAtOutputPoll) std::raise(signal);
    const int n = Sys::Poll(fds, count, 0);
    if (n == 0 && timeoutMs > 0) now += timeoutMs;
    return n;
  }
};

struct StalledPipe {
  int fd[2] = {-1, -1};
  StalledPipe() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
  ~StalledPipe() {
    for (int f : fd) ::close(f);
  }
  int Flags() const { return ::fcntl(fd[1], F_GETFL); }
};

class LineFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    InstallSignalHandlers();
    ClearTerminationRequest();
  }
  void TearDown() override { ClearTerminationRequest(); }
};

TEST_F(LineFlow, ACallerWhoStopsReadingIsALostCarrierAfterTheStallBound) {
  static_assert(CallerLine::kWriteStallMs == 30000, "the bound a sysop is told");
  struct Case {
    const char* name;
    int raiseAt;            // the signal comes during this wait for output, 0 none
    std::int64_t minMs, maxMs;  // the line's clock when the carrier dropped
    int signal;
  };
  const Case cases[] = {
      {"nobody reads", 0, CallerLine::kWriteStallMs, CallerLine::kWriteStallMs + 1000, 0},
      {"SIGTERM while the write waits", 3, 0, 1000, SIGTERM},
      {"SIGHUP while the write waits", 1, 0, 1000, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTerminationRequest();
    StalledPipe pipe;
    const int flagsBefore = pipe.Flags();
    ASSERT_FALSE(flagsBefore & O_NONBLOCK);
    WaitClockSys sys;
    sys.raiseAtOutputPoll = c.raiseAt;
    if (c.signal != 0) sys.signal = c.signal;
    {
      StdioLine line(sys, pipe.fd[0], pipe.fd[1]);
      // Far more than the pipe holds; nobody drains it.
      for (int i = 0; i < 1 << 20 && line.carrier(); ++i) line.Send('x');
      line.Flush();
      EXPECT_FALSE(line.carrier());
      EXPECT_GE(sys.now, c.minMs);
      EXPECT_LE(sys.now, c.maxMs);
      EXPECT_EQ(TerminationSignal(), c.signal);
      line.Send('y');  // no carrier: returns at once, writes nothing
      line.Flush();
    }
    EXPECT_EQ(pipe.Flags(), flagsBefore) << "the inherited descriptor keeps its own flags";
  }
}

TEST_F(LineFlow, EveryBackendWritesWithoutBlocking) {
  // A pipe, a socket and a pipe handed in as a socket: each stalls and drops
  // the carrier instead of hanging in write().
  struct Backend {
    const char* name;
    bool socket;
  };
  for (const Backend b : {Backend{"stdio on a pipe", false}, Backend{"socket", true}}) {
    SCOPED_TRACE(b.name);
    int fds[2];
    if (b.socket) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    } else {
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    }
    const int lineFd = b.socket ? fds[0] : fds[1];
    WaitClockSys sys;
    std::unique_ptr<CallerLine> line = b.socket ? std::unique_ptr<CallerLine>(std::make_unique<SocketLine>(sys, lineFd))
                                                : std::make_unique<StdioLine>(sys, fds[0], lineFd);
    for (int i = 0; i < 4 << 20 && line->carrier(); ++i) line->Send('z');
    line->Flush();
    EXPECT_FALSE(line->carrier());
    EXPECT_GE(sys.now, CallerLine::kWriteStallMs);
    if (b.socket) {
      EXPECT_FALSE(::fcntl(lineFd, F_GETFL) & O_NONBLOCK) << "a socket is sent MSG_DONTWAIT, its flags untouched";
    }
    line.reset();
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

// A caller whose input never ends: every read gives a full block.
struct FloodSys : Sys {
  long reads = 0;
  ssize_t Read(int, void* buffer, std::size_t count) override {
    ++reads;
    std::memset(buffer, 'k', count);
    return static_cast<ssize_t>(count);
  }
  int Poll(struct pollfd* fds, nfds_t count, int) override {
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = fds[i].events & (POLLIN | POLLOUT);
    return static_cast<int>(count);
  }
  std::int64_t now = 0;
  std::int64_t MonotonicMs() override { return now += 10; }  // every look is past the throttle
};

TEST_F(LineFlow, AFloodIsReadOnlySoFarAheadAndItsMemoryGoesBack) {
  StalledPipe out;
  FloodSys sys;
  StdioLine line(sys, out.fd[0], out.fd[1]);
  // The program is busy: it asks whether a key waits, but takes none.
  for (int i = 0; i < 100000; ++i) {
    line.ByteWaiting();
    if (line.PollFd() >= 0) line.OnReady(POLLIN);
  }
  EXPECT_LE(line.Buffered(), CallerLine::kMaxReadAhead);
  EXPECT_GE(line.Buffered(), CallerLine::kMaxReadAhead - CallerLine::kReadBlock);
  EXPECT_EQ(line.PollFd(), -1) << "no waiting on input the program has no room for";
  // A poll round that saw input before the buffer filled still reads nothing.
  const long readsWhenFull = sys.reads;
  for (int i = 0; i < 1000; ++i) line.OnReady(POLLIN);
  EXPECT_EQ(sys.reads, readsWhenFull) << "the kernel holds the rest back";
  EXPECT_TRUE(line.carrier()) << "a full buffer is no end of input";

  // The program takes what was read (the flood keeps coming meanwhile), then
  // the caller stops: the buffer that held the flood is given back.
  std::size_t taken = 0;
  for (int ask = 0; ask < 1 << 22 && taken < 4 * CallerLine::kMaxReadAhead; ++ask) taken += line.Receive().has_value();
  ASSERT_EQ(taken, 4 * CallerLine::kMaxReadAhead);
  EXPECT_LE(line.BufferCapacity(), 2 * CallerLine::kMaxReadAhead);
  line.PurgeInput();
  EXPECT_LE(line.BufferCapacity(), 2 * CallerLine::kReadBlock);
}

// A line of each backend with its far end.
struct FarEnd {
  std::unique_ptr<CallerLine> line;
  int farRead = -1, farWrite = -1;  // the caller's side
  std::size_t greeting = 0;         // bytes the backend sends of its own on first use
  std::vector<int> fds;             // closed after the line
  ~FarEnd() {
    line.reset();
    for (int f : fds) ::close(f);
  }
  void Write(const std::string& bytes) const {
    ASSERT_EQ(::write(farWrite, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string ReadAll(std::size_t n) const {
    std::string got;
    char block[4096];
    while (got.size() < n) {
      pollfd p{farRead, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      const ssize_t r = ::read(farRead, block, std::min(sizeof block, n - got.size()));
      if (r <= 0) break;
      got.append(block, static_cast<std::size_t>(r));
    }
    return got;
  }
  // Keys as the program takes them, until n have come (or a wait runs out).
  std::string Receive(std::size_t n) const {
    std::string got;
    const std::int64_t start = Sys::Real().MonotonicMs();
    while (got.size() < n && Sys::Real().MonotonicMs() - start < 5000) {
      if (const auto b = line->Receive()) got.push_back(static_cast<char>(*b));
      else ::usleep(1000);
    }
    return got;
  }
};

std::unique_ptr<FarEnd> MakeBackend(const std::string& kind) {
  auto end = std::make_unique<FarEnd>();
  if (kind == "serial") {
    int master = -1, slave = -1;
    char name[128];
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return nullptr;
    termios raw{};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
    end->farRead = end->farWrite = master;
    end->fds = {master, slave};  // the slave kept open: the master never sees a hang-up
    end->line = SerialLine::Open(Sys::Real(), name);
  } else if (kind == "stdio") {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return nullptr;
    end->farWrite = in[1];
    end->farRead = out[0];
    end->fds = {in[0], in[1], out[0], out[1]};
    end->line = std::make_unique<StdioLine>(Sys::Real(), in[0], out[1]);
  } else {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
    end->farRead = end->farWrite = sv[1];
    end->fds = {sv[0], sv[1]};
    if (kind == "socket") {
      end->line = std::make_unique<SocketLine>(Sys::Real(), sv[0]);
    } else {
      end->line = std::make_unique<TelnetLine>(Sys::Real(), sv[0]);
      end->greeting = 9;  // WILL ECHO, WILL SGA, DO SGA
    }
  }
  return end;
}

TEST_F(LineFlow, Utf8CharsetOnEveryBackend) {
  // The PC's bytes: a box corner, colour, a bare clear, a block, an accent.
  const std::string pc = "\xC9\xCD\x1b[1;33m\x1b[2J\xDB\x82\r\n";
  const std::string wire = "\u2554\u2550\x1b[1;33m\x1b[2J\x1b[H\u2588\u00E9\r\n";
  for (const char* kind : {"stdio", "socket", "telnet", "serial"}) {
    SCOPED_TRACE(kind);
    for (const bool utf8 : {false, true}) {
      SCOPED_TRACE(utf8 ? "utf8" : "cp437");
      const auto end = MakeBackend(kind);
      ASSERT_TRUE(end && end->line);
      if (utf8) end->line->SetCharset(Charset::kUtf8);
      for (char c : pc) end->line->Send(static_cast<std::uint8_t>(c));
      end->line->Flush();
      const std::string expected = utf8 ? wire : pc;
      const std::string got = end->ReadAll(end->greeting + expected.size());
      EXPECT_EQ(got.substr(std::min(got.size(), end->greeting)), expected);
      // The caller types e-acute, a smiley (no key), a box glyph and a letter.
      end->Write(utf8 ? "\u00E9\U0001F600\u2550Q" : "\x82\xCDQ");
      EXPECT_EQ(end->Receive(3), "\x82\xCDQ");
    }
  }
}

}  // namespace
}  // namespace varn::host
