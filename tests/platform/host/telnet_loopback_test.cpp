// Telnet framing: the decoder fed whole, split and byte by byte, the option
// answers, and a client on a loopback TCP socket talking to the door.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "comm/com_port.h"
#include "platform/host/files/posix_files.h"
#include "platform/host/lines/telnet.h"
#include "platform/host/session/wall_clock.h"
#include "platform/machine/machine.h"

namespace varn::host {
namespace {

struct Collect : TelnetDecoder::Sink {
  std::string data;
  std::vector<std::pair<int, int>> negotiations;
  void Data(std::uint8_t b) override { data.push_back(static_cast<char>(b)); }
  void Negotiate(std::uint8_t verb, std::uint8_t option) override { negotiations.emplace_back(verb, option); }
};

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(TelnetDecoderTest, CommandsNeverBecomeData) {
  struct Case {
    const char* name;
    std::string wire;
    std::string data;
    std::vector<std::pair<int, int>> negotiations;
  };
  const Case cases[] = {
      {"DO SUPPRESS-GO-AHEAD", B({255, 253, 3}), "", {{253, 3}}},
      {"keys around WILL NAWS", "a" + B({255, 251, 31}) + "b", "ab", {{251, 31}}},
      {"subnegotiation with IAC IAC inside",
       B({255, 250, 31, 0, 80, 255, 255, 0, 24, 255, 240}) + "x",
       "x",
       {}},
      {"IAC IAC is one FF", B({255, 255}), B({255}), {}},
      {"CR NUL is CR", B({13, 0}) + "z", "\rz", {}},
      {"CR LF is CR", "\r\nw", "\rw", {}},
      {"lone LF is a key", "\nv", "\nv", {}},
      {"CR CR LF is two CRs", "\r\r\n", "\r\r", {}},
      {"LF then CR NUL", B({10, 13, 0}), "\n\r", {}},
      {"CR then IAC", B({13, 255, 241, 'q'}), "\rq", {}},
      {"NOP, GA, AYT, break dropped", B({255, 241, 255, 249, 255, 246, 255, 243}) + "k", "k", {}},
      {"NUL alone is a byte", B({0, 'y'}), B({0, 'y'}), {}},
      {"all four verbs",
       B({255, 251, 1, 255, 252, 1, 255, 253, 0, 255, 254, 24}),
       "",
       {{251, 1}, {252, 1}, {253, 0}, {254, 24}}},
  };
  for (const Case& c : cases) {
    TelnetDecoder d;
    Collect out;
    for (char b : c.wire) d.Feed(static_cast<std::uint8_t>(b), out);
    EXPECT_EQ(out.data, c.data) << c.name;
    EXPECT_EQ(out.negotiations, c.negotiations) << c.name;
  }
}

TEST(TelnetOptionsTest, AgreesToEchoSgaBinaryRefusesTheRestAndNeverLoops) {
  struct Case {
    std::uint8_t verb, option, reply;
  };
  const Case steps[] = {
      {kTelnetDo, kOptionSuppressGoAhead, kTelnetWill},
      {kTelnetDo, kOptionSuppressGoAhead, 0},  // already so: no reply
      {kTelnetDo, kOptionEcho, kTelnetWill},
      {kTelnetDo, 24, kTelnetWont},    // terminal type: refused
      {kTelnetWill, 31, kTelnetDont},  // window size: refused
      {kTelnetWill, kOptionBinary, kTelnetDo},
      {kTelnetWill, kOptionBinary, 0},
      {kTelnetDont, kOptionEcho, kTelnetWont},
      {kTelnetDont, kOptionEcho, 0},
      {kTelnetWont, kOptionBinary, kTelnetDont},
      {kTelnetWont, 31, 0},
  };
  TelnetOptions o;
  for (const Case& s : steps)
    EXPECT_EQ(o.Answer(s.verb, s.option), s.reply) << int(s.verb) << " " << int(s.option);
}

TEST(TelnetOptionsTest, TheOpeningOfferAndEveryAnswerToItEndWithoutAReply) {
  // WILL ECHO, WILL SGA, DO SGA: the client goes to character mode, no local echo.
  EXPECT_EQ(TelnetOptions().Offer(), B({255, 251, 1, 255, 251, 3, 255, 253, 3}));
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> answers;  // the client's, to our offer
    bool echo, localSga, remoteSga;
  };
  const Case cases[] = {
      {"agreed", {{kTelnetDo, 1}, {kTelnetDo, 3}, {kTelnetWill, 3}}, true, true, true},
      {"echo refused", {{kTelnetDont, 1}, {kTelnetDo, 3}, {kTelnetWill, 3}}, false, true, true},
      {"all refused", {{kTelnetDont, 1}, {kTelnetDont, 3}, {kTelnetWont, 3}}, false, false, false},
      {"agreed twice", {{kTelnetDo, 1}, {kTelnetDo, 1}, {kTelnetWill, 3}, {kTelnetWill, 3}}, true, true, true},
  };
  for (const Case& c : cases) {
    TelnetOptions o;
    o.Offer();
    for (const auto& [verb, option] : c.answers)
      EXPECT_EQ(o.Answer(verb, option), 0) << c.name << ": an answer to our offer is not answered";
    EXPECT_EQ(o.local(kOptionEcho), c.echo) << c.name;
    EXPECT_EQ(o.local(kOptionSuppressGoAhead), c.localSga) << c.name;
    EXPECT_EQ(o.remote(kOptionSuppressGoAhead), c.remoteSga) << c.name;
  }
  // A later change of mind is a request like any other, answered once.
  TelnetOptions o;
  o.Offer();
  EXPECT_EQ(o.Answer(kTelnetDo, kOptionEcho), 0);
  EXPECT_EQ(o.Answer(kTelnetDont, kOptionEcho), kTelnetWont);
  EXPECT_EQ(o.Answer(kTelnetDont, kOptionEcho), 0);
  EXPECT_EQ(o.Answer(kTelnetDo, kOptionEcho), kTelnetWill);
}

// The wire as reads hand it over: each chunk one read, on a socket that is not there.
struct ChunkedWire : Sys {
  std::deque<std::string> chunks;
  std::string sent;
  std::int64_t now = 0;
  int Fstat(int, struct stat* st) override {
    *st = {};
    st->st_mode = S_IFSOCK;
    return 0;
  }
  ssize_t Read(int, void* buffer, std::size_t count) override {
    if (chunks.empty()) return errno = EAGAIN, -1;
    std::string chunk = chunks.front();
    chunks.pop_front();
    const std::size_t n = std::min(count, chunk.size());
    if (n < chunk.size()) chunks.push_front(chunk.substr(n));
    chunk.copy(static_cast<char*>(buffer), n);
    return static_cast<ssize_t>(n);
  }
  ssize_t Send(int, const void* data, std::size_t count, int) override {
    sent.append(static_cast<const char*>(data), count);
    return static_cast<ssize_t>(count);
  }
  int Poll(struct pollfd* fds, nfds_t count, int) override {
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = (fds[i].events & POLLOUT) | (chunks.empty() ? 0 : POLLIN);
    return 1;
  }
  std::int64_t MonotonicMs() override { return now += 10; }
};

TEST(TelnetLineTest, KeysAreTheSameWhereverTheReadsCutTheWire) {
  // A client's answers to the offer, keys with Enter as CR LF and as CR NUL,
  // a doubled IAC, a subnegotiation, and (in UTF-8 mode) e-acute and a box glyph.
  struct Case {
    const char* name;
    Charset charset;
    std::string wire;
    std::string keys;
  };
  const Case cases[] = {
      {"cp437", Charset::kCp437,
       B({255, 253, 1, 255, 251, 3}) + "D\r\nJ" + B({255, 255}) + "\r" + B({0}) + "L" +
           B({255, 250, 24, 0, 'x', 255, 240}) + "\nQ",
       "D\rJ" + B({255}) + "\rL\nQ"},
      {"utf8", Charset::kUtf8,
       B({255, 253, 1}) + "\u00E9\r\n" + B({255, 251, 3}) + "\u2550" + B({255, 241}) + "\u00FCQ",
       "\x82\r\xCD\x81Q"},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 0; cut <= c.wire.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      ChunkedWire wire;
      for (const std::string& part : {c.wire.substr(0, cut), c.wire.substr(cut)})
        if (!part.empty()) wire.chunks.push_back(part);  // an empty read is the end of input
      TelnetLine line(wire, 7);
      line.SetCharset(c.charset);
      std::string keys;
      for (int ask = 0; ask < 10000 && keys.size() < c.keys.size(); ++ask)
        if (const auto b = line.Receive()) keys.push_back(static_cast<char>(*b));
      EXPECT_EQ(keys, c.keys);
      line.Flush();
      EXPECT_EQ(wire.sent, B({255, 251, 1, 255, 251, 3, 255, 253, 3})) << "the offer, and no answer to its answers";
    }
  }
}

struct Loopback {
  int listener = -1, client = -1, server = -1;
  Loopback() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  ~Loopback() {
    for (int fd : {listener, client, server})
      if (fd >= 0) ::close(fd);
  }
  void Send(const std::string& s) const {
    ASSERT_EQ(::send(client, s.data(), s.size(), 0), (ssize_t)s.size());
  }
  // What has arrived at the client within a short wait.
  std::string Take() const {
    std::string got;
    char block[1024];
    pollfd p{client, POLLIN, 0};
    while (::poll(&p, 1, 200) > 0) {
      const ssize_t n = ::recv(client, block, sizeof block, 0);
      if (n <= 0) break;
      got.append(block, static_cast<std::size_t>(n));
    }
    return got;
  }
};

TEST(TelnetLoopbackTest, NegotiationNeverArrivesAsKeysAndFfArrivesOnce) {
  ::signal(SIGPIPE, SIG_IGN);
  Loopback net;
  ASSERT_GE(net.server, 0);
  Machine machine(std::make_unique<WallClock>(), std::make_unique<PosixFileSystem>(VARN_BINARY_DIR "/varn"));
  HostSession session;
  machine.SetHost(&session);
  TelnetLine line(Sys::Real(), net.server);
  WireCallerLine(line, machine, session);
  ComPort port(machine);
  port.SetPortTable(port.GetPortTable());
  port.OpenPort(1);
  port.SetSpeed(115200);

  net.Send(B({255, 253, 3}) + "A" + B({255, 251, 31, 255, 250, 31, 0, 80, 0, 24, 255, 240}) + "B" +
           B({13, 0}) + B({255, 255, 255, 253, 24}) + "C");
  std::string keys;
  const std::int64_t start = Sys::Real().MonotonicMs();
  while (keys.size() < 5 && Sys::Real().MonotonicMs() - start < 10000) {
    if (port.ByteWaiting())
      keys.push_back(static_cast<char>(port.ReceiveByte()));
    else
      machine.Idle(5);
  }
  EXPECT_EQ(keys, B({'A', 'B', 13, 255, 'C'}));
  machine.Flush();
  EXPECT_EQ(net.Take(), B({255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 254, 31, 255, 252, 24}))
      << "the offer (WILL ECHO, WILL SGA, DO SGA), then DONT NAWS, WONT TTYPE; the client's DO SGA needs no answer";

  for (int b : {int{'x'}, 255, int{'y'}}) port.SendByte(static_cast<std::uint8_t>(b));
  port.DrainOutput();
  const std::string wire = net.Take();
  EXPECT_EQ(wire, B({'x', 255, 255, 'y'})) << "IAC doubled on the wire";
  Collect seen;
  TelnetDecoder client;
  for (char c : wire) client.Feed(static_cast<std::uint8_t>(c), seen);
  EXPECT_EQ(seen.data, B({'x', 255, 'y'})) << "the caller's telnet sees one FF";

  // A text goes to the line in runs: every FF in a run is doubled, at its
  // start, its end and side by side.
  port.SendText(B({255, 'a', 'b', 255, 255, 'c', 255}));
  port.DrainOutput();
  EXPECT_EQ(net.Take(), B({255, 255, 'a', 'b', 255, 255, 255, 255, 'c', 255, 255}));

  ::shutdown(net.client, SHUT_RDWR);
  bool lost = false;
  for (int i = 0; i < 2000 && !lost; ++i) {
    port.ByteWaiting();
    lost = !port.CarrierDetected();
    if (!lost) machine.Idle(5);
  }
  EXPECT_TRUE(lost) << "the client's hang-up is a lost carrier";
  UnwireCallerLine(line, machine, session);
}

}  // namespace
}  // namespace varn::host
