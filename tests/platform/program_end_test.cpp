#include "platform/machine/program_end.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace varn {
namespace {

TEST(ExitProcedures, RunOnceEachNewestFirst) {
  ExitProcedures exits;
  std::string order;
  exits.Install([&] { order += "1"; });
  exits.Install([&] { order += "2"; });
  exits.Install([&] {
    order += "3";
    EndProgram(5);  // ends only its own part
  });
  exits.Install([&] { order += "4"; });
  EXPECT_EQ(exits.RunAll(0), 0);
  EXPECT_EQ(order, "4321");
  EXPECT_TRUE(exits.Empty());
  EXPECT_EQ(exits.RunAll(7), 7);
  EXPECT_EQ(order, "4321") << "a second run finds nothing to run";
}

TEST(RunProgram, EveryWayOutRunsTheExitProcedures) {
  struct Case {
    const char* name;
    std::function<void()> body;
    int exitCode;
    const char* stderrText;  // what must be reported ("" for nothing)
  };
  const Case cases[] = {
      {"returns", [] {}, 0, ""},
      {"EndProgram", [] { EndProgram(0); }, 0, ""},
      {"EndProgram with a code", [] { EndProgram(3); }, 3, ""},
      {"run-time error", [] { RaiseRuntimeError("PLAYER.DAT", "seek beyond the end"); },
       RuntimeError::kExitCode, "Runtime error: PLAYER.DAT: seek beyond the end"},
      {"unexpected failure", [] { throw std::logic_error("no key and no host"); }, RuntimeError::kExitCode,
       "no key and no host"},
  };
  for (const auto& c : cases) {
    ExitProcedures exits;
    int ran = 0;
    exits.Install([&] { ++ran; });
    testing::internal::CaptureStderr();
    const int code = RunProgram(exits, c.body);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exitCode) << c.name;
    EXPECT_EQ(ran, 1) << c.name;
    if (*c.stderrText) {
      EXPECT_NE(err.find(c.stderrText), std::string::npos) << c.name << ": " << err;
    } else {
      EXPECT_EQ(err, "") << c.name;
    }
  }
}

TEST(RunProgram, ARunTimeErrorInAnExitProcedureMakesTheExitCode) {
  ExitProcedures exits;
  bool earlierRan = false;
  exits.Install([&] { earlierRan = true; });
  exits.Install([] { RaiseRuntimeError("VARN.DAT", "write failed"); });
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunProgram(exits, [] { EndProgram(0); }), RuntimeError::kExitCode);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("VARN.DAT: write failed"), std::string::npos);
  EXPECT_TRUE(earlierRan);
}

}  // namespace
}  // namespace varn
