// The test kit's child-process helper: what the child gets (argv, environment,
// directory, descriptors), the exit code it reports, the bound on its waits,
// and no process of the child's left behind when the object goes.
#include "support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/test_machine.h"

namespace varn::test {
namespace {

using namespace std::chrono_literals;

// A hang guard only: each program here ends at once.
constexpr std::chrono::seconds kPatience{20};

ChildLaunch Shell(const std::string& script) {
  ChildLaunch launch;
  launch.argv = {"/bin/sh", "-c", script, "sh"};
  return launch;
}

// The process's state letter from /proc ('Z' a zombie), or 0 once it is gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t close = line.rfind(')');
  return close + 2 < line.size() ? line[close + 2] : 0;
}

TEST(ChildProcess, GetsItsArgumentsEnvironmentDirectoryAndStreams) {
  TempDir dir;
  ChildLaunch launch = Shell("read line; printf '%s|%s|%s|%s' \"$1\" \"$KIT_VALUE\" \"$(pwd)\" \"$line\"; echo oops >&2");
  launch.argv.push_back("first");
  launch.directory = dir.str();
  launch.environment = {{"KIT_VALUE", "one"}, {"KIT_VALUE", "two"}};  // the later wins
  ChildProcess child(launch);
  ASSERT_TRUE(child.Send("typed\n"));
  EXPECT_EQ(child.Wait(kPatience), 0);
  EXPECT_EQ(child.out(), "first|two|" + std::filesystem::canonical(dir.path()).string() + "|typed");
  EXPECT_EQ(child.err(), "oops\n");
}

TEST(ChildProcess, PlacesDescriptorsWhereTheSpecSays) {
  struct Case {
    const char* name;
    ChildLaunch launch;
    std::string out, socket;
  };
  ChildLaunch socket = Shell("read word <&3; echo \"got $word\" >&3");
  socket.socketAt3 = true;
  ChildLaunch null = Shell("cat; echo end");
  null.in = Stream::kNull;
  ChildLaunch closed = Shell("if [ -e /proc/self/fd/0 ]; then echo open; else echo closed; fi");
  closed.closed = {0};
  ChildLaunch terminal = Shell("tty");
  terminal.in = terminal.out = terminal.err = Stream::kTerminal;
  Case cases[] = {
      {"a socket at 3", socket, "", "got word\n"},
      {"stdin on /dev/null", null, "end\n", ""},
      {"stdin closed", closed, "closed\n", ""},
      {"a pty", terminal, "/dev/pts/", ""},
  };
  for (Case& c : cases) {
    ChildProcess child(c.launch);
    if (c.launch.socketAt3) {
      ASSERT_TRUE(child.Send("word\n")) << c.name;
    }
    EXPECT_EQ(child.Wait(kPatience), 0) << c.name;
    EXPECT_EQ(child.out().substr(0, c.out.size()), c.out) << c.name;
    EXPECT_EQ(child.socket(), c.socket) << c.name;
  }
}

TEST(ChildProcess, ReportsExitCodesAndSignalsAsAShellDoes) {
  EXPECT_EQ(ChildProcess(Shell("exit 3")).Wait(kPatience), 3);
  EXPECT_EQ(ChildProcess(Shell("kill -TERM $$")).Wait(kPatience), 128 + SIGTERM);
  ChildLaunch missing;
  missing.argv = {"/nonexistent/program"};
  EXPECT_EQ(ChildProcess(missing).Wait(kPatience), 127);
  ChildLaunch body;
  body.body = [] { return ::write(1, "from the body", 13) == 13 ? 5 : 1; };
  ChildProcess run(body);
  EXPECT_EQ(run.Wait(kPatience), 5);
  EXPECT_EQ(run.out(), "from the body");
}

TEST(ChildProcess, AWaitEndsAtItsBoundAndTheWholeGroupGoesWithTheObject) {
  pid_t grandchild = 0;
  {
    // The shell starts a sleeper of its own and waits for it.
    ChildProcess child(Shell("sleep 600 & echo $!; wait"));
    ASSERT_TRUE(child.WaitUntil([&] { return child.out().find('\n') != std::string::npos; }, kPatience));
    grandchild = std::stoi(child.out());
    EXPECT_EQ(child.Wait(50ms), std::nullopt) << "still running at the bound";
  }
  // Gone, or a zombie waiting for init to reap it: not a sleeper left running.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  char state = ProcessState(grandchild);
  while (state != 0 && state != 'Z' && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    state = ProcessState(grandchild);
  }
  EXPECT_TRUE(state == 0 || state == 'Z') << "the program's own child was left running: " << state;
  if (state != 0 && state != 'Z') ::kill(grandchild, SIGKILL);
}

TEST(RunCommand, GivesTheExitCodeAndStdout) {
  const CommandResult ok = RunCommand("echo hello; exit 4", kPatience);
  EXPECT_EQ(ok.code, 4);
  EXPECT_EQ(ok.out, "hello\n");
  EXPECT_EQ(RunCommand("sleep 600", 50ms).code, 128) << "a command that outlasts the bound";
}

}  // namespace
}  // namespace varn::test
