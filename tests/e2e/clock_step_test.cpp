// The real varn under libfaketime, its clock stepped an hour either way while
// the caller plays (a sysop setting the clock, a time
// server's step): the caller's next key is answered, the session goes on.
// The monotonic clock is never faked, so only the time of day moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/game_process.h"
#include "support/test_machine.h"

namespace varn {
namespace {

using test::DemoInstallation;
using test::VarnProcess;

TEST(ClockStepEndToEnd, ACallerGoesOnPlayingThroughAClockStep) {
  struct Case {
    const char* name;
    const char* offset;  // libfaketime's offset from the real time once stepped
  };
  const Case cases[] = {
      {"an hour forward", "+1h"},
      {"an hour back", "-1h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoInstallation lord("--player=4 --remote");  // 60 minutes left
    test::TempDir clock;
    const auto clockFile = clock / "faketime";
    test::WriteFileBytes(clockFile, "+0\n");
    VarnProcess::Options options;
    options.fakeTimeFile = clockFile.string();
    VarnProcess varn(lord.LordDir(), options);
    ASSERT_TRUE(varn.WaitFor("(D,M,T,Q)")) << varn.errors();
    // Replaced whole, so that no look at the clock finds the file half written.
    test::WriteFileBytes(clock / "faketime.new", std::string(c.offset) + "\n");
    std::filesystem::rename(clock / "faketime.new", clockFile);
    const std::size_t before = varn.output().size();
    varn.Send("D");
    // The time limit is looked at as each key wait begins: the wait after
    // the step, and the next.
    ASSERT_TRUE(varn.WaitFor("(J,S,Q)", before)) << varn.output().substr(before);
    const std::size_t arena = varn.output().size();
    varn.Send("Q");
    EXPECT_TRUE(varn.WaitFor("(D,M,T,Q)", arena)) << "the session ended after the step: "
                                                  << varn.output().substr(arena);
    varn.HangUp();
    EXPECT_EQ(varn.Wait(), 0) << varn.errors();
  }
}

}  // namespace
}  // namespace varn
