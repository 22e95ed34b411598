// Who may have the sysop view's path: a socket left by a run that ended is
// taken over; one that a running door listens on (another node given the
// same path) is not, and the second door runs without a view.
#include "platform/host/terminal/sysop_view.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/test_machine.h"

namespace varn::host {
namespace {

int Listener(const std::string& path, bool listening) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (listening) {
    EXPECT_EQ(::listen(fd, 4), 0);
  }
  return fd;
}

bool Connects(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

TEST(SysopViewPath, OnlyAStaleSocketIsTakenOver) {
  struct Case {
    const char* name;
    bool listening;  // the socket already at the path has a listener
    bool starts;
    const char* error;
  };
  const Case cases[] = {
      {"a socket left by an ended run", false, true, ""},
      {"the socket of a door running now", true, false, "is in use by a running door"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = (dir / "node1.sock").string();
    const int other = Listener(path, c.listening);
    if (!c.listening) ::close(other);
    test::TestMachine tm;
    HostSession session;
    SysopView view(*tm, session, path);
    std::string error;
    EXPECT_EQ(view.Start(&error), c.starts);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (c.listening) {
      // The running door keeps its view: a sysop still reaches it.
      EXPECT_TRUE(Connects(path));
      const int accepted = ::accept4(other, nullptr, nullptr, SOCK_CLOEXEC);
      EXPECT_GE(accepted, 0) << "the connection went to the first door";
      if (accepted >= 0) ::close(accepted);
      ::close(other);
    } else {
      EXPECT_TRUE(Connects(path)) << "our own view listens there now";
    }
  }
}

TEST(SysopViewPath, ASecondDoorOnTheSamePathSaysSoOnceAndRunsWithoutTheView) {
  test::TempDir dir;
  const std::string path = (dir / "node1.sock").string();
  test::TestMachine first, second;
  HostSession firstSession, secondSession;
  const std::vector<std::string> args = {"1", "--sysop-view=" + path};
  const auto running = StartSysopView(*first, firstSession, args);
  ASSERT_NE(running, nullptr);
  ::testing::internal::CaptureStderr();
  const auto refused = StartSysopView(*second, secondSession, args);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(log, "varn: sysop view socket " + path + " is in use by a running door; running without the view\n");
  EXPECT_TRUE(Connects(path)) << "the first door's view is still there";
}

}  // namespace
}  // namespace varn::host
