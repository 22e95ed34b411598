// The real varn on a pipe pair with each port driver a node file can name: the
// built-in UART driver, the resident FOSSIL (as initialised, and as the BBS left
// it) and the resident DigiBoard driver all carry the game both ways, and each
// notices the caller hanging up.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace varn::host
