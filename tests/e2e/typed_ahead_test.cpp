// Keys typed ahead give the caller the same bytes as the same keys typed one
// at a time: at the menus nothing reads a key but the key wait, so a key that
// waits is the next key the game asks for, whether it came in one write with
// the key before it or long after the screen was done. (Into a picture the
// picture takes them: picture_test.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/game_process.h"
#include "support/test_machine.h"

namespace varn {
namespace {

using test::DemoInstallation;
using test::VarnProcess;

constexpr const char* kMenuPrompt = "(D,M,T,Q)";
// A Death Knight: into the arena, an ignored key, back out, two arenas that
// turn the class away (each with a key for its <MORE>), quit.
constexpr const char* kKeys = "DZQM TxQ";

// Until nothing more has come for a person's gap after the last byte.
void WaitQuiet(VarnProcess& varn) {
  std::size_t seen = 0;
  do {
    seen = varn.output().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    varn.TakeAvailable();
  } while (varn.output().size() != seen);
}

// What the caller received from the first menu on, the keys sent as `send` says.
std::string Session(bool oneWrite) {
  DemoInstallation lord("--player=4 --remote");  // a Death Knight, ANSI
  VarnProcess varn(lord.LordDir(), {});
  EXPECT_TRUE(varn.WaitFor(kMenuPrompt)) << varn.errors();
  WaitQuiet(varn);
  const std::size_t from = varn.output().size();
  if (oneWrite) {
    varn.Send(kKeys);
  } else {
    for (const char key : std::string(kKeys)) {
      varn.Send(std::string(1, key));
      WaitQuiet(varn);
    }
  }
  EXPECT_EQ(varn.Wait(), 0) << varn.errors();
  return varn.output().substr(from);
}

TEST(TypedAheadEndToEnd, KeysInOneWriteGiveTheBytesOfKeysTypedOneAtATime) {
  const std::string oneAtATime = Session(false);
  const std::string oneWrite = Session(true);
  ASSERT_NE(oneAtATime.find("Death Knight Arena"), std::string::npos) << oneAtATime;
  EXPECT_EQ(oneWrite, oneAtATime);
}

}  // namespace
}  // namespace varn
