// The real varn waiting for a lock that another process holds and does not
// let go (a node stopped or hung while it changes the daily files or saves
// the same player): SIGTERM and the caller's hang-up end the wait through the
// door's own ending, a wait that outlasts its bound is a run-time error naming
// the file, the bytes and the holder, and an award the wait kept from the file
// is said so in the door log. The holder keeps the lock for the whole test, so a wait
// that did not end by itself would show as a run the test has to kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "e2e/game_process.h"
#include "game/player_record.h"
#include "game/random_draw.h"
#include "game/visit_record.h"
#include "support/child_process.h"

namespace varn::test {
namespace {

// Another process holding a write lock on bytes of a file (a process lock,
// F_SETLK, so the system names its holder) until the object goes.
class LockHolder {
 public:
  // Hang guard only: the holder answers as soon as it has tried the lock.
  static constexpr std::chrono::seconds kPatience{20};

  LockHolder(const std::filesystem::path& path, off_t offset, off_t length) : child_(Launch(path, offset, length)) {
    child_.WaitUntil([this] { return !child_.out().empty(); }, kPatience);
    held_ = child_.out() == "y";
  }
  // Told to let go (its stdin ends), it ends.
  ~LockHolder() {
    child_.CloseInput();
    child_.Wait(kPatience);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool held() const { return held_; }
  pid_t pid() const { return child_.pid(); }

 private:
  // The holder: takes the lock, says whether it holds it ('y' or 'n' on its
  // stdout), and keeps it until its stdin ends. It has only its own pipes:
  // another holder's or a varn's line kept open here would keep that one from
  // ever seeing its end.
  static ChildLaunch Launch(const std::filesystem::path& path, off_t offset, off_t length) {
    ChildLaunch launch;
    launch.err = Stream::kInherit;
    launch.body = [path, offset, length] {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_start = offset;
      range.l_len = length;
      const char held = fd >= 0 && ::fcntl(fd, F_SETLK, &range) == 0 ? 'y' : 'n';
      if (::write(1, &held, 1) != 1) return 1;
      char c;
      while (::read(0, &c, 1) < 0 && errno == EINTR) {
      }
      return 0;
    };
    return launch;
  }

  ChildProcess child_;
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
      {"SIGTERM during the wait",
       {"1"},
       [](VarnProcess& v) { v.Signal(SIGTERM); },
       0,
       "Carrier Dropped, returning to BBS."},
      {"SIGHUP during the wait",
       {"1"},
       [](VarnProcess& v) { v.Signal(SIGHUP); },
       0,
       "Carrier Dropped, returning to BBS."},
      {"the caller hangs up during the wait",
       {"1"},
       [](VarnProcess& v) { v.HangUp(); },
       0,
       "Carrier Dropped, returning to BBS."},
      {"the bound runs out",
       {"1", "--lock-wait=1"},
       [](VarnProcess&) {},
       2,
       "Runtime error: VARN.LCK: byte 150 still locked after 1.0 s, held by process "},
  };
  // The cases run side by side (each its own installation, holder and varn),
  // so the whole costs one run's start and one bound.
  struct Running {
    std::unique_ptr<DemoInstallation> lord;
    std::optional<std::string> visits, stamp;
    std::unique_ptr<LockHolder> holder;
    std::unique_ptr<VarnProcess> varn;
  };
  std::vector<Running> runs;
  for (const Case& c : cases) {
    Running r;
    r.lord = std::make_unique<DemoInstallation>("--player=1 --remote");
    r.visits = r.lord->GameFile(kVisitFileName);
    r.stamp = r.lord->GameFile(kDayFileName);
    r.holder = std::make_unique<LockHolder>(r.lord->GameDir() / kLockFileName, kDailyFilesLockOffset, 1);
    ASSERT_TRUE(r.holder->held()) << c.what;
    runs.push_back(std::move(r));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    VarnProcess::Options options;
    options.args = cases[i].args;
    runs[i].varn = std::make_unique<VarnProcess>(runs[i].lord->LordDir(), options);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The door has started (the caller's screen is cleared) and the daily
    // reset waits for the byte.
    ASSERT_TRUE(runs[i].varn->WaitFor("\x1b[2J")) << cases[i].what << ": " << runs[i].varn->errors();
    cases[i].end(*runs[i].varn);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    VarnProcess& varn = *runs[i].varn;
    EXPECT_EQ(varn.Wait(), c.exitCode) << c.what << ": " << varn.errors();
    std::string errorLine = c.errorLine;
    if (c.exitCode != 0) errorLine += std::to_string(runs[i].holder->pid());
    EXPECT_NE(varn.errors().find(errorLine), std::string::npos) << c.what << ": " << varn.errors();
    if (c.exitCode == 0) {
      EXPECT_EQ(varn.errors().find("Runtime error"), std::string::npos) << c.what << ": " << varn.errors();
    }
    EXPECT_EQ(varn.output().find("Training Grounds"), std::string::npos) << c.what;
    EXPECT_EQ(runs[i].lord->GameFile(kVisitFileName), runs[i].visits) << c.what;
    EXPECT_EQ(runs[i].lord->GameFile(kDayFileName), runs[i].stamp) << c.what;
  }
}

TEST(LockWaitEndToEnd, AnAwardWaitsForTheRecordAndIsSavedOnlyOnceItIsFree) {
  // A thief's first Dagger Toss of a run draws from the generator's starting
  // state (nothing has reseeded it yet), so the blade always hits a ring.
  {
    RandomGenerator first;
    ASSERT_LT(first.RandomDraw(7), 7) << "the first draw misses with the blade: pick the handle";
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
    void (*end)(VarnProcess&, std::unique_ptr<class LockHolder>&);
    int exitCode;
    const char* errorLine;  // in the door log (stderr)
    bool saved;
  };
  const Case cases[] = {
      {"SIGTERM during the wait",
       {"1"},
       [](VarnProcess& v, std::unique_ptr<LockHolder>&) { v.Signal(SIGTERM); },
       0,
       "Carrier Dropped, returning to BBS.",
       false},
      {"the caller hangs up during the wait",
       {"1"},
       [](VarnProcess& v, std::unique_ptr<LockHolder>&) { v.HangUp(); },
       0,
       "Carrier Dropped, returning to BBS.",
       false},
      {"the bound runs out",
       {"1", "--lock-wait=1"},
       [](VarnProcess&, std::unique_ptr<LockHolder>&) {},
       2,
       "Runtime error: PLAYER.DAT: bytes 9912 to 10147 still locked after 1.0 s, held by process ",
       false},
      {"the holder lets go",
       {"1"},
       [](VarnProcess& v, std::unique_ptr<LockHolder>& holder) {
         holder.reset();
         if (v.WaitFor("<MORE>")) v.Send(" ");
         if (v.WaitFor("(P,D,Q)")) v.Send("Q");
         if (v.WaitFor("(D,M,T,Q)")) v.Send("Q");
       },
       0,
       "",
       true},
  };
  constexpr int kThief = 42;  // the demo's level-5 thief
  struct Running {
    std::unique_ptr<DemoInstallation> lord;
    std::string players;
    std::unique_ptr<LockHolder> holder;
    pid_t holderPid = -1;
    std::unique_ptr<VarnProcess> varn;
  };
  std::vector<Running> runs;
  for (const Case& c : cases) {
    Running r;
    r.lord = std::make_unique<DemoInstallation>("--player=" + std::to_string(kThief) + " --remote");
    r.players = r.lord->Read(r.lord->LordDir() / "PLAYER.DAT");
    r.holder = std::make_unique<LockHolder>(r.lord->LordDir() / "PLAYER.DAT", kThief * 236, 236);
    ASSERT_TRUE(r.holder->held()) << c.what;
    r.holderPid = r.holder->pid();
    runs.push_back(std::move(r));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    VarnProcess::Options options;
    options.args = cases[i].args;
    runs[i].varn = std::make_unique<VarnProcess>(runs[i].lord->LordDir(), options);
  }
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"(D,M,T,Q)", "T"}, {"(P,D,Q)", "D"}, {"<MORE>", " "}, {"andle: ", "B"}};
  for (const auto& [text, key] : steps) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      VarnProcess& varn = *runs[i].varn;
      ASSERT_TRUE(varn.WaitFor(text)) << cases[i].what << ": never saw " << text << "\n" << varn.output();
      varn.Send(key);
    }
  }
  // The award is shown (the wait sends what came before it) and the save waits.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ASSERT_TRUE(runs[i].varn->WaitFor("gold coins!")) << cases[i].what << ": " << runs[i].varn->output();
    cases[i].end(*runs[i].varn, runs[i].holder);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    VarnProcess& varn = *runs[i].varn;
    EXPECT_EQ(varn.Wait(), c.exitCode) << c.what << ": " << varn.errors();
    std::string errorLine = c.errorLine;
    if (c.exitCode != 0 && !errorLine.empty()) errorLine += std::to_string(runs[i].holderPid);
    EXPECT_NE(varn.errors().find(errorLine), std::string::npos) << c.what << ": " << varn.errors();
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(varn.output(), shown, std::regex(" (\\d+) gold coins!"))) << c.what;
    const std::string notSaved =
        "PLAYER.DAT: record " + std::to_string(kThief) + ": award of " + shown[1].str() + " gold not saved";
    EXPECT_EQ(varn.errors().find(notSaved) != std::string::npos, !c.saved) << c.what << ": " << varn.errors();
    std::string expected = runs[i].players;
    if (c.saved) {
      PlayerRecord mine = PlayerRecord::FromBytes(expected.substr(kThief * 236, 236));
      AddGold(mine, std::stoi(shown[1].str()));
      expected.replace(kThief * 236, 236, mine.ToBytes());
    }
    EXPECT_EQ(runs[i].lord->Read(runs[i].lord->LordDir() / "PLAYER.DAT"), expected) << c.what;
  }
}

}  // namespace
}  // namespace varn::test
