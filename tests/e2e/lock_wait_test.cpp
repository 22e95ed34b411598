// The real varn waiting for a lock that another process holds and does not
// let go (a node stopped or hung while it changes the daily files): SIGTERM
// and the caller's hang-up end the wait through the door's own ending, and a
// wait that outlasts its bound is a run-time error naming the file, the byte
// and the holder. The holder keeps the lock for the whole test, so a wait
// that did not end by itself would show as a run the test has to kill.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/game_process.h"
#include "game/visit_record.h"

namespace varn::test {
namespace {

// Another process holding a write lock on bytes of a file (a process lock,
// F_SETLK, so the system names its holder) until the object goes.
class LockHolder {
 public:
  LockHolder(const std::filesystem::path& path, off_t offset, off_t length) {
    int ready[2], stop[2];
    // Close-on-exec: varn, started later, must not keep the holder's pipes open.
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock range{};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_start = offset;
      range.l_len = length;
      const char held = fd >= 0 && ::fcntl(fd, F_SETLK, &range) == 0 ? 'y' : 'n';
      if (::write(ready[1], &held, 1) != 1) ::_exit(1);
      char c;
      while (::read(stop[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    char held = 'n';
    held_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() {
    ::close(stop_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool held() const { return held_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  bool held_ = false;
};

TEST(LockWaitEndToEnd, AHeldDailyByteIsWaitedForUntilTheCallerGoesSigtermOrTheBound) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    void (*end)(VarnProcess&);  // what happens while varn waits
    int exitCode;
    std::string errorLine;  // in the door log (stderr)
  };
  const Case cases[] = {
      {"SIGTERM during the wait", {"1"}, [](VarnProcess& v) { v.Signal(SIGTERM); }, 0,
       "Carrier Dropped, returning to BBS."},
      {"SIGHUP during the wait", {"1"}, [](VarnProcess& v) { v.Signal(SIGHUP); }, 0,
       "Carrier Dropped, returning to BBS."},
      {"the caller hangs up during the wait", {"1"}, [](VarnProcess& v) { v.HangUp(); }, 0,
       "Carrier Dropped, returning to BBS."},
      {"the bound runs out", {"1", "--lock-wait=1"}, [](VarnProcess&) {}, 2,
       "Runtime error: VARN.LCK: byte 150 still locked after 1.0 s, held by process "},
  };
  for (const Case& c : cases) {
    DemoInstallation lord("--player=1 --remote");
    const auto visits = lord.GameFile(kVisitFileName);
    const auto stamp = lord.GameFile(kDayFileName);
    LockHolder holder(lord.GameDir() / kLockFileName, kDailyFilesLockOffset, 1);
    ASSERT_TRUE(holder.held()) << c.what;
    VarnProcess::Options options;
    options.args = c.args;
    VarnProcess varn(lord.LordDir(), options);
    // The door has started (the caller's screen is cleared) and the daily
    // reset waits for the byte.
    ASSERT_TRUE(varn.WaitFor("\x1b[2J")) << c.what << ": " << varn.errors();
    c.end(varn);
    EXPECT_EQ(varn.Wait(), c.exitCode) << c.what << ": " << varn.errors();
    std::string errorLine = c.errorLine;
    if (c.exitCode != 0) errorLine += std::to_string(holder.pid());
    EXPECT_NE(varn.errors().find(errorLine), std::string::npos) << c.what << ": " << varn.errors();
    if (c.exitCode == 0) {
      EXPECT_EQ(varn.errors().find("Runtime error"), std::string::npos) << c.what << ": " << varn.errors();
    }
    EXPECT_EQ(varn.output().find("Training Grounds"), std::string::npos) << c.what;
    EXPECT_EQ(lord.GameFile(kVisitFileName), visits) << c.what;
    EXPECT_EQ(lord.GameFile(kDayFileName), stamp) << c.what;
  }
}

}  // namespace
}  // namespace varn::test
