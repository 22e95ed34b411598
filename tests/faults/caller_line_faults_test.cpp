// The caller's line under faults at the host seam, on real pipes and sockets:
// short writes and EINTR change nothing either side sees; a hang-up at any
// write or read of an exchange drops the carrier at once, nothing more is
// written, and what went before it arrived whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "faults/fault_sys.h"
#include "platform/host/lines/caller_line.h"
#include "platform/host/lines/socket_line.h"

namespace varn::faults {
namespace {

// The far end of a caller's line: it answers each screen with a key; what the
// line sent is read back afterwards.
struct FarEnd {
  explicit FarEnd(bool socket) {
    if (socket) {
      int sv[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) throw std::runtime_error("socketpair");
      lineIn = lineOut = sv[0];
      farIn = farOut = sv[1];
    } else {
      int toLine[2], fromLine[2];
      if (::pipe(toLine) != 0 || ::pipe(fromLine) != 0) throw std::runtime_error("pipe");
      lineIn = toLine[0];
      farOut = toLine[1];
      farIn = fromLine[0];
      lineOut = fromLine[1];
    }
    ::fcntl(farIn, F_SETFL, O_NONBLOCK);
  }
  ~FarEnd() {
    for (int fd : {lineIn, lineOut, farIn, farOut}) ::close(fd);
  }
  std::string Received() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(farIn, buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
  int lineIn, lineOut, farIn, farOut;
};

struct Exchange {
  std::string sent;      // what the far end received
  std::string received;  // what the line took in
  bool carrier = true;
  std::size_t writesAfterHangUp = 0;
};

// Three screens out, each answered by the far end's key: output batched past
// the flush threshold, flushed before each look for input.
Exchange RunExchange(FaultSys& sys, bool socket) {
  FarEnd far(socket);
  const std::string keys = "DJQ";
  std::unique_ptr<host::CallerLine> line =
      socket ? std::make_unique<host::SocketLine>(sys, far.lineIn)
             : std::make_unique<host::CallerLine>(sys, far.lineIn, far.lineOut);
  Exchange ex;
  std::size_t writesAtHangUp = 0;
  for (int screen = 0; screen < 3; ++screen) {
    for (int i = 0; i < 6000; ++i) line->Send(static_cast<std::uint8_t>('A' + (screen * 7 + i) % 26));
    // The caller answers each screen with one key.
    [[maybe_unused]] const ssize_t w = ::write(far.farOut, &keys[static_cast<std::size_t>(screen)], 1);
    // Wait for the key (the line looks at most every kPollIntervalMs); the
    // deadline only guards against a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line->Signals().dcd && std::chrono::steady_clock::now() < deadline) {
      if (auto b = line->Receive()) {
        ex.received.push_back(static_cast<char>(*b));
        break;
      }
    }
    if (!line->Signals().dcd && writesAtHangUp == 0) writesAtHangUp = sys.Count(Call::kWrite);
  }
  line->Flush();
  ex.carrier = line->Signals().dcd;
  if (writesAtHangUp) ex.writesAfterHangUp = sys.Count(Call::kWrite) - writesAtHangUp;
  line.reset();
  ex.sent = far.Received();
  return ex;
}

class CallerLineUnderFaults : public ::testing::TestWithParam<bool> {};

TEST_P(CallerLineUnderFaults, ShortTransfersAndEintrChangeNothing) {
  const bool socket = GetParam();
  FaultSys clean;
  const Exchange reference = RunExchange(clean, socket);
  ASSERT_EQ(reference.sent.size(), 18000u);
  ASSERT_EQ(reference.received, "DJQ");
  ASSERT_TRUE(reference.carrier);

  struct Case {
    const char* name;
    std::vector<Fault> faults;
  };
  const Case cases[] = {
      {"writes of 100 bytes at most", {{Call::kWrite, "", -1, 1, true, Effect::kShort, 0, 100}}},
      {"EINTR on the first and third write",
       {{Call::kWrite, "", -1, 1, false, Effect::kError, EINTR},
        {Call::kWrite, "", -1, 3, false, Effect::kError, EINTR}}},
      {"EINTR on a read", {{Call::kRead, "", -1, 1, false, Effect::kError, EINTR}}},
      {"reads of 1 byte", {{Call::kRead, "", -1, 1, true, Effect::kShort, 0, 1}}},
      {"EINTR on a poll", {{Call::kPoll, "", -1, 1, false, Effect::kError, EINTR}}},
      {"a full pipe or socket (EAGAIN) on the second and third write",
       {{Call::kWrite, "", -1, 2, false, Effect::kError, EAGAIN},
        {Call::kWrite, "", -1, 3, false, Effect::kError, EAGAIN}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultSys sys;
    for (const Fault& f : c.faults) sys.Add(f);
    const Exchange ex = RunExchange(sys, socket);
    EXPECT_TRUE(sys.Fired());
    EXPECT_TRUE(ex.carrier) << "a passing fault dropped the carrier";
    EXPECT_EQ(ex.sent, reference.sent);
    EXPECT_EQ(ex.received, reference.received);
  }
}

TEST_P(CallerLineUnderFaults, HangUpAtEveryWriteAndReadDropsTheCarrier) {
  const bool socket = GetParam();
  FaultSys counting;
  const Exchange reference = RunExchange(counting, socket);
  const std::size_t writes = counting.Count(Call::kWrite);
  const std::size_t reads = counting.Count(Call::kRead);
  const std::size_t polls = counting.Count(Call::kPoll);
  ASSERT_GT(writes, 3u);
  ASSERT_GE(reads, 3u);

  for (const Call call : {Call::kWrite, Call::kRead, Call::kPoll}) {
    const std::size_t points = call == Call::kWrite ? writes : call == Call::kRead ? reads : polls;
    for (std::size_t k = 1; k <= points; ++k) {
      SCOPED_TRACE(std::string(CallName(call)) + " " + std::to_string(k));
      FaultSys sys;
      sys.Add({call, "", -1, static_cast<int>(k), false, Effect::kHangUp});
      const Exchange ex = RunExchange(sys, socket);
      EXPECT_TRUE(sys.Fired());
      EXPECT_FALSE(ex.carrier) << "the carrier outlived the hang-up";
      EXPECT_EQ(ex.writesAfterHangUp, 0u) << "wrote to a caller who had hung up";
      EXPECT_EQ(reference.sent.compare(0, ex.sent.size(), ex.sent), 0)
          << "what went before the hang-up was garbled";
      EXPECT_LT(ex.sent.size(), reference.sent.size() + 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PipesAndSockets, CallerLineUnderFaults, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Socket" : "Pipes"; });

}  // namespace
}  // namespace varn::faults
