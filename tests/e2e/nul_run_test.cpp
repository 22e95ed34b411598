// The real varn with a caller on pipes who sends a run of NUL bytes before a
// key: the NULs are no keys, and the key after them is answered as soon as it
// is read, however long the run.
#include <gtest/gtest.h>

#include <string>

#include "e2e/game_process.h"

namespace varn {
namespace {

using test::DemoInstallation;
using test::VarnProcess;

TEST(NulRunEndToEnd, TheKeyAfterARunOfNulsIsAnswered) {
  struct Case {
    const char* name;
    std::size_t nuls;
  };
  const Case cases[] = {
      {"1,000 NULs", 1000},
      {"64 KiB of NULs", 64 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoInstallation lord("--player=4 --remote");
    VarnProcess varn(lord.LordDir(), {});
    ASSERT_TRUE(varn.WaitFor("(D,M,T,Q)")) << varn.errors();
    const std::size_t before = varn.output().size();
    varn.Send(std::string(c.nuls, '\0') + "D");
    // The wait is only a guard against a hang: the answer comes at once.
    ASSERT_TRUE(varn.WaitFor("(J,S,Q)", before)) << "no answer to the key after the NULs";
    EXPECT_EQ(varn.output().find('\0', before), std::string::npos) << "a NUL echoed or answered";
    varn.HangUp();
    EXPECT_EQ(varn.Wait(), 0) << varn.errors();
  }
}

}  // namespace
}  // namespace varn
