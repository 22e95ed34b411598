// The real varn on the built-in UART driver with PORTn lines in LORD's control
// file: a card set to another base or IRQ carries the caller (and notices the
// hang-up), and a port that cannot be opened says why in the door log.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/game_process.h"
#include "e2e/started_program.h"

namespace varn::test {
namespace {

StartOptions VarnIn(const DemoInstallation& lord) {
  StartOptions options;
  options.argv = {(lord.GameDir() / "varn").string(), "1"};
  options.directory = lord.LordDir().string();
  return options;
}

void AddToControlFile(const DemoInstallation& lord, const std::string& line) {
  std::ofstream(lord.LordDir() / "node1.dat", std::ios::app | std::ios::binary) << line << "\r\n";
}

TEST(SerialPortE2e, AUartWhereThePortLineSaysCarriesTheCallerAndNoticesTheHangUp) {
  for (const char* portLine : {"PORT1 3E0 5", "PORT1 2F8 10", "PORT1 3F8 4"}) {
    SCOPED_TRACE(portLine);
    DemoInstallation lord;
    AddToControlFile(lord, portLine);
    StartedProgram p(VarnIn(lord));
    ASSERT_TRUE(p.WaitUntil([&] { return p.out().find("(D,M,T,Q)") != std::string::npos; }))
        << "the caller never saw the Training Grounds\n"
        << p.err();
    p.HangUp();
    EXPECT_EQ(p.Wait(), 0) << p.err();
    EXPECT_NE(p.err().find("Carrier Dropped"), std::string::npos) << p.err();
  }
}

TEST(SerialPortE2e, APortThatCannotBeOpenedLeavesOneDoorLogLine) {
  struct Case {
    const char* portLine;
    const char* logLine;
  };
  const Case cases[] = {
      // The card cannot sit over the interrupt controllers: nothing answers there.
      {"PORT1 20 5", "COM1 (base 20h, IRQ 5): cannot be opened: no UART answers at that address"},
      {"PORT1 3F8 17",
       "COM1 (base 3F8h, IRQ 17): cannot be opened: IRQ 17 has no interrupt vector (IRQs are 0 to 15)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.portLine);
    DemoInstallation lord;
    AddToControlFile(lord, c.portLine);
    StartedProgram p(VarnIn(lord));
    EXPECT_EQ(p.Wait(), 0) << p.err();
    EXPECT_EQ(p.out(), "") << "the caller sees nothing";
    const std::string line = std::string(c.logLine) + "\n";
    const auto at = p.err().find(line);
    EXPECT_NE(at, std::string::npos) << p.err();
    EXPECT_EQ(p.err().find(line, at + 1), std::string::npos) << "once\n" << p.err();
  }
}

}  // namespace
}  // namespace varn::test
