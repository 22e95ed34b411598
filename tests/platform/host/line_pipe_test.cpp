// Bytes through each of the three drivers to a real pipe pair and back, and
// the carrier drop each one notices; the line's batching and option parsing.
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "comm/com_port.h"
#include "platform/devices/serial_hardware.h"
#include "platform/host/files/posix_files.h"
#include "platform/host/lines/caller_line.h"
#include "platform/host/lines/line_option.h"
#include "platform/host/lines/socket_line.h"
#include "platform/host/lines/stdio_line.h"
#include "platform/host/lines/telnet.h"
#include "platform/host/session/wall_clock.h"
#include "platform/machine/machine.h"
#include "support/test_machine.h"

namespace varn::host {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (fd[0] >= 0) ::close(fd[0]);
    fd[0] = -1;
  }
  void CloseWrite() {
    if (fd[1] >= 0) ::close(fd[1]);
    fd[1] = -1;
  }
};

std::string Pattern(std::size_t n, int salt) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s.push_back(static_cast<char>((i * 7 + static_cast<std::size_t>(salt)) & 0xFF));
  return s;
}

std::string ReadExactly(int fd, std::size_t n) {
  std::string got;
  char block[4096];
  while (got.size() < n) {
    const ssize_t r = ::read(fd, block, std::min(sizeof block, n - got.size()));
    if (r <= 0) break;
    got.append(block, static_cast<std::size_t>(r));
  }
  return got;
}

// Equal byte strings, or where they part (long strings are not printed whole).
::testing::AssertionResult Same(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure()
         << "got " << got.size() << " bytes, want " << want.size() << "; first difference at " << i;
}

// The door's end of the pipes behind ComPort with the chosen driver.
struct DoorEnd {
  Pipe toDoor, fromDoor;
  // The real clock: the UART takes input at its line speed.
  std::unique_ptr<Machine> tm = std::make_unique<Machine>(
      std::make_unique<WallClock>(), std::make_unique<PosixFileSystem>(VARN_BINARY_DIR "/varn"));
  HostSession session;
  StdioLine line{Sys::Real(), toDoor.fd[0], fromDoor.fd[1]};
  ComPort port{*tm};

  explicit DoorEnd(DriverKind kind) {
    ::signal(SIGPIPE, SIG_IGN);
    tm->SetHost(&session);
    WireCallerLine(line, *tm, session);
    port.SetPortTable(port.GetPortTable());
    if (kind == DriverKind::kFossil) port.SelectDriver(DriverKind::kFossil);
    if (kind == DriverKind::kDigi) port.SelectDriver(DriverKind::kDigi);
    port.OpenPort(1);
    port.SetSpeed(115200);
  }
  ~DoorEnd() { UnwireCallerLine(line, *tm, session); }

  // Takes n bytes as the door layer does; gives up (short) only if they never come.
  std::string Receive(std::size_t n) {
    std::string got;
    const std::int64_t start = Sys::Real().MonotonicMs();
    while (got.size() < n && Sys::Real().MonotonicMs() - start < 20000) {
      if (port.ByteWaiting())
        got.push_back(static_cast<char>(port.ReceiveByte()));
      else
        tm->Idle(5);
    }
    return got;
  }
  bool WaitCarrierLoss() {
    const std::int64_t start = Sys::Real().MonotonicMs();
    while (Sys::Real().MonotonicMs() - start < 20000) {
      port.ByteWaiting();
      if (!port.CarrierDetected()) return true;
      tm->Idle(5);
    }
    return false;
  }
};

const char* Name(DriverKind k) {
  return k == DriverKind::kUart ? "Uart" : k == DriverKind::kFossil ? "Fossil" : "Digi";
}

TEST(LinePipeTest, EveryDriverCarriesAllByteValuesBothWays) {
  for (DriverKind kind : {DriverKind::kUart, DriverKind::kFossil, DriverKind::kDigi}) {
    DoorEnd door(kind);
    ASSERT_TRUE(door.port.PortReady()) << Name(kind);
    const std::string out = Pattern(20000, 1);
    for (char c : out) door.port.SendByte(static_cast<std::uint8_t>(c));
    door.port.DrainOutput();
    EXPECT_TRUE(Same(ReadExactly(door.fromDoor.fd[0], out.size()), out)) << Name(kind) << ": door to caller";

    const std::string in = Pattern(3000, 5);  // more than a read block, less than the input ring
    ASSERT_EQ(::write(door.toDoor.fd[1], in.data(), in.size()), static_cast<ssize_t>(in.size()));
    EXPECT_TRUE(Same(door.Receive(in.size()), in)) << Name(kind) << ": caller to door";
    EXPECT_TRUE(door.port.CarrierDetected()) << Name(kind);
  }
}

TEST(LinePipeTest, EveryDriverNoticesTheCallerHangingUp) {
  struct Case {
    DriverKind kind;
    bool closeInput;  // EOF on input, or EPIPE on output
  };
  const Case cases[] = {{DriverKind::kUart, true},  {DriverKind::kFossil, true},  {DriverKind::kDigi, true},
                        {DriverKind::kUart, false}, {DriverKind::kFossil, false}, {DriverKind::kDigi, false}};
  for (const Case& c : cases) {
    const std::string name = std::string(Name(c.kind)) + (c.closeInput ? " EOF" : " EPIPE");
    DoorEnd door(c.kind);
    ASSERT_TRUE(door.port.CarrierDetected()) << name;
    if (c.closeInput) {
      ASSERT_EQ(::write(door.toDoor.fd[1], "q", 1), 1);
      door.toDoor.CloseWrite();
      EXPECT_EQ(door.Receive(1), "q") << name << ": what came before the hang-up still arrives";
    } else {
      door.fromDoor.CloseRead();
      for (int i = 0; i < 10; ++i) door.port.SendByte('x');
      door.tm->Flush();
    }
    EXPECT_TRUE(door.WaitCarrierLoss()) << name;
    door.port.SendByte('y');  // a send with no carrier returns (no wait, no signal)
  }
}

// Counts the descriptor calls that reach the kernel.
struct CountingSys : Sys {
  int writes = 0, reads = 0, polls = 0;
  ssize_t Write(int fd, const void* data, std::size_t count) override {
    ++writes;
    return Sys::Write(fd, data, count);
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    ++reads;
    return Sys::Read(fd, buffer, count);
  }
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override {
    ++polls;
    return Sys::Poll(fds, count, timeoutMs);
  }
};

TEST(LinePipeTest, OutputIsBatchedAndPollingThrottled) {
  ::signal(SIGPIPE, SIG_IGN);
  Pipe toDoor, fromDoor;
  CountingSys sys;
  StdioLine line(sys, toDoor.fd[0], fromDoor.fd[1]);
  for (int i = 0; i < 3 * 4096; ++i) line.Send('a');
  EXPECT_EQ(sys.writes, 3) << "one write past each 4 KiB";
  for (int i = 0; i < 100; ++i) line.Send('b');
  EXPECT_EQ(sys.writes, 3);
  EXPECT_FALSE(line.ByteWaiting());  // looking for input flushes first
  EXPECT_EQ(sys.writes, 4);
  const int polls = sys.polls;
  for (int i = 0; i < 10000; ++i) line.ByteWaiting();
  EXPECT_LT(sys.polls - polls, 10000 / 10) << "polling is throttled, not per call";
  EXPECT_TRUE(
      Same(ReadExactly(fromDoor.fd[0], 3 * 4096 + 100), std::string(3 * 4096, 'a') + std::string(100, 'b')));
}

// A span taken from the caller's line is what as many single bytes would be:
// in order, every value, across the line's read blocks.
TEST(LinePipeTest, ASpanReadGivesTheBytesOfSingleReads) {
  std::string sent;
  for (int i = 0; i < 3 * 4096 + 77; ++i) sent.push_back(static_cast<char>((i * 37) & 0xFF));
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{16}, std::size_t{5000}}) {
    Pipe toDoor, fromDoor;
    StdioLine line{Sys::Real(), toDoor.fd[0], fromDoor.fd[1]};
    ASSERT_EQ(::write(toDoor.fd[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    std::string got;
    std::vector<std::uint8_t> buffer(chunk);
    for (int tries = 0; got.size() < sent.size() && tries < 100000; ++tries) {
      const std::size_t n = chunk == 1 && tries % 2 ? 0 : line.ReceiveSpan(buffer.data(), chunk);
      ASSERT_LE(n, chunk);
      got.append(reinterpret_cast<const char*>(buffer.data()), n);
      if (chunk == 1 && tries % 2) {
        if (const auto byte = line.Receive()) got.push_back(static_cast<char>(*byte));
      }
      // The session's poll round found the rest waiting.
      if (got.size() < sent.size() && !line.ByteWaiting()) line.OnReady(POLLIN);
    }
    EXPECT_TRUE(Same(got, sent)) << chunk;
    std::uint8_t more = 0;
    EXPECT_EQ(line.ReceiveSpan(&more, 1), 0u) << "nothing more came";
  }
}

TEST(LinePipeTest, UnusedLineNeverReadsTheDescriptor) {
  // Local mode opens no port: stdin stays the sysop's keyboard.
  Pipe toDoor, fromDoor;
  CountingSys sys;
  {
    StdioLine line(sys, toDoor.fd[0], fromDoor.fd[1]);
    EXPECT_EQ(line.PollFd(), -1);
    test::TestMachine tm;
    tm->AttachCallerLine(&line);
    for (int i = 0; i < 100; ++i) tm->In(0x3FD);
  }
  EXPECT_EQ(sys.reads + sys.polls + sys.writes, 0);
}

TEST(LinePipeTest, SocketLineHandedAPipeStillWrites) {
  // A tool that hands the door pipes where a socket was expected.
  ::signal(SIGPIPE, SIG_IGN);
  Pipe p;
  SocketLine line(Sys::Real(), p.fd[1]);
  EXPECT_FALSE(line.isSocket());
  line.Send('o');
  line.Send('k');
  line.Flush();
  EXPECT_TRUE(line.carrier());
  EXPECT_EQ(ReadExactly(p.fd[0], 2), "ok");
}

TEST(OpenCallerLineTest, OptionsPickTheBackend) {
  Pipe p;
  const std::string fd = std::to_string(p.fd[0]);
  struct Case {
    std::vector<std::string> args;
    const char* kind;  // "" when refused
    Charset charset = Charset::kCp437;
  };
  const Case cases[] = {
      {{"1"}, "stdio"},
      {{"1", "--line=stdio"}, "stdio"},
      {{"1", "--line=socket:" + fd}, "socket"},
      {{"1", "--line=telnet:" + fd}, "telnet"},
      {{"1", "--line=socket:"}, ""},
      {{"1", "--line=socket:x1"}, ""},
      {{"1", "--line=telnet:999999"}, ""},
      {{"1", "--line=serial:"}, ""},
      {{"1", "--line=serial:/nonexistent/ttyS9"}, ""},
      {{"1", "--line=modem"}, ""},
      {{"1", "--charset=utf8"}, "stdio", Charset::kUtf8},
      {{"1", "--line=telnet:" + fd, "--charset=utf8"}, "telnet", Charset::kUtf8},
      {{"1", "--charset=utf-8", "--line=socket:" + fd}, "socket", Charset::kUtf8},
      {{"1", "--charset=cp437"}, "stdio"},
      {{"1", "--charset=latin1"}, ""},
      {{"1", "--charset="}, ""},
  };
  for (const Case& c : cases) {
    const std::string name = c.args.back();
    std::unique_ptr<CallerLine> line;
    try {
      line = OpenCallerLine(c.args);
    } catch (const CallerLineError& e) {
      EXPECT_STREQ(c.kind, "") << name << ": " << e.what();
      const bool charset = name.rfind("--charset", 0) == 0;
      EXPECT_NE(std::string(e.what()).find(charset ? "--charset=" : "--line="), std::string::npos) << name;
      continue;
    }
    EXPECT_EQ(line->charset(), c.charset) << name;
    ASSERT_TRUE(line) << name;
    const std::string kind = dynamic_cast<TelnetLine*>(line.get())   ? "telnet"
                             : dynamic_cast<SocketLine*>(line.get()) ? "socket"
                             : dynamic_cast<StdioLine*>(line.get())  ? "stdio"
                                                                     : "?";
    EXPECT_EQ(kind, c.kind) << name;
  }
}

TEST(SameFileTest, StderrOnTheCallersLineIsRecognised) {
  Pipe a, b;
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int slaveAgain = ::open(::ttyname(slave), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int pipeCopy = ::dup(a.fd[1]);
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  struct Case {
    const char* name;
    int fd, other;
    bool same;
  };
  const Case cases[] = {
      {"2>&1 into the caller's pipe", pipeCopy, a.fd[1], true},
      {"another pipe", b.fd[1], a.fd[1], false},
      {"the caller's pty", slave, slave, true},
      {"the caller's pty opened again", slaveAgain, slave, true},
      {"a pty and its master", master, slave, false},
      {"one socket", sv[0], sv[0], true},
      {"the socket's other end", sv[1], sv[0], false},
      {"/dev/null beside a pipe", devNull, a.fd[1], false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameFile(Sys::Real(), c.fd, c.other), c.same) << c.name;
  for (int fd : {sv[0], sv[1], master, slave, slaveAgain, pipeCopy, devNull}) ::close(fd);
}

}  // namespace
}  // namespace varn::host
