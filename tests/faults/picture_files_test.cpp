// A picture the game shows, on the real file system under faults: only a
// picture that is not there is the caller's "missing" line; one that is there
// and cannot be opened ends the run with a run-time error that says why, and
// PLAYER.DAT is left as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "faults/fault_sys.h"
#include "faults/game_session.h"
#include "platform/machine/program_end.h"

namespace varn::faults {
namespace {

constexpr std::string_view kMissingLine = "File JOUST.ANS missing - please inform sysop";

TEST(PictureUnderFaults, OnlyAnAbsentPictureIsMissing) {
  struct Case {
    const char* name;
    int error;             // the open of JOUST.ANS fails so; 0: the file removed
    bool runtimeError;     // otherwise the joust goes on after the missing line
    const char* reason;    // in the run-time error
  };
  const Case cases[] = {
      {"removed", 0, false, ""},
      {"no such file", ENOENT, false, ""},
      {"permission denied", EACCES, true, "Permission denied"},
      {"input/output error", EIO, true, "Input/output error"},
      {"no descriptor left", EMFILE, true, "Too many open files"},
  };
  for (const Case& c : cases) {
    GameSession session;
    session.ResetDoneToday();
    std::vector<Fault> plan;
    if (c.error == 0) {
      std::filesystem::remove(session.LordDir() / "JOUST.ANS");
    } else {
      plan.push_back(Fault{Call::kOpen, "JOUST.ANS", -1, 1, true, Effect::kError, c.error, 1});
    }
    const SessionResult result = session.Run("DJR\rQQ\r\r\r", plan);
    if (c.runtimeError) {
      EXPECT_EQ(result.exitCode, RuntimeError::kExitCode) << c.name;
      EXPECT_NE(result.runtimeError.find("JOUST.ANS"), std::string::npos) << c.name << ": " << result.runtimeError;
      EXPECT_NE(result.runtimeError.find(c.reason), std::string::npos) << c.name << ": " << result.runtimeError;
      EXPECT_EQ(result.callerBytes.find(kMissingLine), std::string::npos) << c.name;
      EXPECT_EQ(session.Read(session.LordDir() / "PLAYER.DAT"), session.OriginalPlayers()) << c.name;
    } else {
      EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.runtimeError;
      EXPECT_NE(result.callerBytes.find(kMissingLine), std::string::npos) << c.name;
      EXPECT_NE(result.callerBytes.find("Right"), std::string::npos) << c.name << ": the joust goes on";
    }
  }
}

}  // namespace
}  // namespace varn::faults
