// The fault plan itself: the nth matching call is hit (and every later one
// with repeat), files are told apart by name, a hang-up stays hung up.
#include "faults/fault_sys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_machine.h"

namespace varn::faults {
namespace {

TEST(FaultSys, HitsTheNthMatchingCallOfTheNamedFile) {
  test::TempDir dir;
  dir.Write("A.DAT", "aaaa");
  dir.Write("B.DAT", "bbbb");
  FaultSys sys;
  sys.Add({Call::kPread, "a.dat", -1, 2, false, Effect::kError, EIO});
  const int a = sys.Open((dir.str() + "/A.DAT").c_str(), O_RDONLY, 0);
  const int b = sys.Open((dir.str() + "/B.DAT").c_str(), O_RDONLY, 0);
  char c;
  EXPECT_EQ(sys.Pread(b, &c, 1, 0), 1);  // another file: not counted
  EXPECT_EQ(sys.Pread(a, &c, 1, 0), 1);
  EXPECT_EQ(sys.Pread(a, &c, 1, 0), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(sys.Pread(a, &c, 1, 0), 1) << "without repeat only the nth call fails";
  EXPECT_EQ(sys.Count(Call::kPread), 4u);
  EXPECT_EQ(sys.Count(Call::kPread, "A.DAT"), 3u);
  EXPECT_EQ(sys.FiredCount(), 1u);
  sys.Close(a);
  sys.Close(b);
}

TEST(FaultSys, HangUpEndsReadsWritesAndPolls) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FaultSys sys;
  sys.Add({Call::kWrite, "", fds[1], 2, false, Effect::kHangUp});
  EXPECT_EQ(sys.Write(fds[1], "x", 1), 1);
  EXPECT_EQ(sys.Write(fds[1], "y", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(sys.Write(fds[1], "z", 1), -1) << "a hang-up is for good";
  char c;
  EXPECT_EQ(sys.Read(fds[0], &c, 1), 1) << "the other descriptor still works";
  pollfd p{fds[1], POLLOUT, 0};
  EXPECT_EQ(sys.Poll(&p, 1, 1000), 1);
  EXPECT_NE(p.revents & POLLHUP, 0);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace varn::faults
