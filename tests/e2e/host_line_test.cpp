// The real varn started the ways BBS programs start a door: a remote caller on
// a pty, a local run fed keys through a pipe, a caller who stops reading; and,
// through the Python driver beside these tests, the Debian telnet client and a
// plain UTF-8 terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "e2e/game_process.h"
#include "e2e/program_on_pty.h"
#include "game/visit_record.h"
#include "support/child_process.h"

namespace varn::test {
namespace {

using namespace std::chrono_literals;

TEST(HostLineEndToEnd, ARemoteCallerOnAPtyIsTheCallerNotTheConsole) {
  DemoInstallation lord;  // INFO.1 names port 1 at 38400 bps
  ProgramOnPty pty({(lord.GameDir() / "varn").string(), "1"}, lord.LordDir().string());
  auto output = [&](const std::string& text) {
    return pty.WaitFor([&](const VtermScreen&) { return pty.Output().find(text) != std::string::npos; });
  };
  ASSERT_TRUE(output("(D,M,T,Q)")) << pty.Output();
  const std::string start = pty.Output();
  EXPECT_NE(start.find("\x1b[!"), std::string::npos) << "the RIP query goes to the caller";
  EXPECT_EQ(start.find("Checking for RIP"), std::string::npos) << "the sysop's log lines stay off the caller's screen";
  EXPECT_EQ(start.find("\x1b[8;25;80t"), std::string::npos) << "no console drawn on the caller's terminal";
  pty.Type("D");  // no Enter: the caller's tty is raw
  ASSERT_TRUE(output("(J,S,Q)")) << pty.Output().substr(start.size());
  pty.Type("QQ");
  EXPECT_EQ(pty.WaitForExit(), 0);
  EXPECT_EQ(pty.Output().find("Carrier Dropped"), std::string::npos);
  const termios mode = pty.Mode();
  EXPECT_TRUE(mode.c_lflag & ICANON) << "the caller's tty has its own mode back";
  EXPECT_TRUE(mode.c_lflag & ECHO);
}

TEST(HostLineEndToEnd, ALocalRunTakesKeysFromItsPipeAndEndsWithIt) {
  DemoInstallation lord("--player=0");  // INFO.1 with port 0: a local run
  const std::filesystem::path dump = lord.LordDir() / "console.txt";
  VarnProcess::Options options;
  options.args = {"1", "--console-dump=" + dump.string()};
  VarnProcess varn(lord.LordDir(), options);
  auto console = [&](const std::string& text) {
    for (auto end = std::chrono::steady_clock::now() + VarnProcess::kPatience; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
      varn.TakeAvailable();
      if (std::filesystem::exists(dump) && lord.Read(dump).find(text) != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(console("(D,M,T,Q)"));
  varn.Send("D");
  ASSERT_TRUE(console("(J,S,Q)")) << "a key from the pipe is the local keyboard's";
  varn.HangUp();  // the keyboard's input ends
  EXPECT_EQ(varn.Wait(), 0);
  EXPECT_NE(varn.errors().find("Local keyboard input ended, returning to BBS.\n"), std::string::npos)
      << varn.errors();
  EXPECT_EQ(varn.errors().find("Carrier Dropped"), std::string::npos) << "nobody hung up a line";
  EXPECT_TRUE(varn.output().empty()) << "a local run sends nothing to stdout";
}

TEST(HostLineEndToEnd, TheConsolesBeepRingsTheSysopsTerminal) {
  DemoInstallation lord("--player=0");
  std::filesystem::remove(lord.LordDir() / "node1.dat");  // the start-up error rings twice
  ProgramOnPty pty({(lord.GameDir() / "varn").string(), "1"}, lord.LordDir().string());
  EXPECT_TRUE(pty.WaitForText("is missing!")) << pty.ScreenText();
  EXPECT_EQ(pty.WaitForExit(), 0);
  EXPECT_EQ(std::count(pty.Output().begin(), pty.Output().end(), '\a'), 1)
      << "two bells at once are one BEL on the terminal";
}

// varn with its output on a small pipe that the test never reads.
class StalledCaller {
 public:
  explicit StalledCaller(const DemoInstallation& lord) : child_(Launch(lord)) {}
  void Type(const std::string& keys) { child_.Send(keys); }
  void Signal(int signal) const { child_.Signal(signal); }
  // The exit code, or nothing when it did not end within the wait.
  std::optional<int> WaitForExit(std::chrono::seconds wait) {
    child_.WaitWithoutReading(wait);
    const std::optional<int> status = child_.RawStatus();
    return status && WIFEXITED(*status) ? std::optional<int>(WEXITSTATUS(*status)) : std::nullopt;
  }
  std::string Errors() {
    child_.TakeErrors();
    return child_.err();
  }

 private:
  static ChildLaunch Launch(const DemoInstallation& lord) {
    ChildLaunch launch;
    launch.argv = {(lord.GameDir() / "varn").string(), "1"};
    launch.directory = lord.LordDir().string();
    launch.outPipeSize = 4096;
    launch.drainOut = false;
    return launch;
  }

  ChildProcess child_;
};

TEST(HostLineEndToEnd, SigtermWhileTheCallerStopsReadingEndsTheRunAtOnce) {
  DemoInstallation lord;
  const std::string playersBefore = lord.Read(lord.LordDir() / "PLAYER.DAT");
  StalledCaller varn(lord);
  // Screens after screens into a pipe nobody drains: the door's writes stall.
  for (int i = 0; i < 10; ++i) {
    varn.Type("DQ");
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(500ms);
  varn.Signal(SIGTERM);
  // Well inside the 30 s stall bound: the request is honoured, not waited out.
  EXPECT_EQ(varn.WaitForExit(10s), 0) << "SIGTERM during a stalled write did not end the run";
  EXPECT_NE(varn.Errors().find("Carrier Dropped, returning to BBS."), std::string::npos)
      << "the carrier-lost ending ran";
  EXPECT_EQ(lord.Read(lord.LordDir() / "PLAYER.DAT").size(), playersBefore.size());
  EXPECT_TRUE(VisitRecord::Decode(lord.GameFile("VARN.DAT").value_or(""))) << "the visit flags are whole";
}

TEST(HostLineEndToEnd, ANodeStartedWithTheEndingSignalsHeldBackStillEndsOnSigterm) {
  // A BBS may start its doors with signals blocked in the mask they inherit:
  // the node unblocks the ones that ask it to end, and its key wait's tick.
  DemoInstallation lord;
  sigset_t held, before;
  sigemptyset(&held);
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGALRM}) sigaddset(&held, signal);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &held, &before), 0);
  std::optional<VarnProcess> varn;
  varn.emplace(lord.LordDir(), VarnProcess::Options{});
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
  ASSERT_TRUE(varn->WaitFor("(D,M,T,Q)")) << varn->errors();
  varn->Signal(SIGTERM);
  EXPECT_EQ(varn->Wait(), 0) << "a SIGTERM held back in the mask never reached the key wait";
  EXPECT_NE(varn->errors().find("Carrier Dropped, returning to BBS."), std::string::npos) << varn->errors();
}

// The Debian telnet client and a plain UTF-8 terminal, driven by Python (pyte
// renders the screens).
TEST(HostLineEndToEnd, RealCallersTerminals) {
  for (const char* mode : {"telnet", "charset"}) {
    SCOPED_TRACE(mode);
    const std::string command = std::string("/usr/bin/python3 " VARN_SOURCE_DIR "/tests/e2e/tools/callers.py ") + mode +
                                " " VARN_BINARY_DIR "/apps/varn 2>&1";
    const CommandResult run = RunCommand(command, std::chrono::seconds(280));  // a hang guard only
    EXPECT_TRUE(run.code == 0) << run.out;
  }
}

}  // namespace
}  // namespace varn::test
