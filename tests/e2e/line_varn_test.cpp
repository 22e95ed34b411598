// The real varn on a pipe pair with each port driver a node file can name: the
// built-in UART driver, the resident FOSSIL (as initialised, and as the BBS left
// it) and the resident DigiBoard driver all carry the game both ways, and each
// notices the caller hanging up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e/game_process.h"

namespace varn::host {
namespace {

TEST(LineVarnTest, EveryDriverCarriesTheGameAndNoticesTheHangUp) {
  struct Case {
    const char* keyword;     // added to node1.dat
    const char* driverLine;  // what start-up shows of the driver ("" for none)
  };
  const Case cases[] = {
      {"", ""},
      {"FOSSIL", "Linux host FOSSIL driver"},
      {"XFOSSIL", "Linux host FOSSIL driver"},
      {"DIGI", "Linux h Version[300] : PC/Xi4"},
  };
  for (const Case& c : cases) {
    test::DemoInstallation lord("--player=40 --remote");
    if (*c.keyword) std::ofstream(lord.LordDir() / "node1.dat", std::ios::app) << c.keyword << "\r\n";
    test::VarnProcess varn(lord.LordDir(), {});
    ASSERT_TRUE(varn.WaitFor("(D,M,T,Q)")) << c.keyword << ": " << varn.output() << varn.errors();
    const std::size_t from = varn.output().size();
    varn.Send("T");
    EXPECT_TRUE(varn.WaitFor("(P,D,Q)", from)) << c.keyword << ": the caller's key came through";
    varn.HangUp();
    EXPECT_EQ(varn.Wait(), 0) << c.keyword << ": " << varn.errors();
    EXPECT_NE(varn.errors().find("Carrier Dropped, returning to BBS."), std::string::npos)
        << c.keyword << ": " << varn.errors();
    if (*c.driverLine) {
      EXPECT_NE(varn.errors().find(c.driverLine), std::string::npos) << c.keyword << ": " << varn.errors();
    }
  }
}

TEST(LineVarnTest, SerialDeviceOption) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  test::DemoInstallation lord("--player=40 --remote");
  test::VarnProcess::Options options;
  options.args = {"1", "--line=serial:" + slave};
  test::VarnProcess varn(lord.LordDir(), options);
  std::string screen;
  const auto readUntil = [&](const std::string& text, std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (screen.find(text, from) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char block[4096];
      const ssize_t n = ::read(master, block, sizeof block);
      if (n <= 0) break;
      screen.append(block, static_cast<std::size_t>(n));
    }
    return screen.find(text, from) != std::string::npos;
  };
  ASSERT_TRUE(readUntil("(D,M,T,Q)", 0)) << screen << varn.errors();
  const std::size_t from = screen.size();
  ASSERT_EQ(::write(master, "Q", 1), 1);
  EXPECT_EQ(varn.Wait(), 0) << varn.errors();
  readUntil("\x01never", from);
  EXPECT_EQ(varn.output(), "") << "the caller is on the device, not stdout";
  ::close(master);
}

}  // namespace
}  // namespace varn::host
