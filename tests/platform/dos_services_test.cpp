// The DOS and BIOS services on bare parts, no Machine: which calls hand the
// time slice on, and what each leaves in AL.
#include "platform/dos/dos_services.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/devices/console.h"
#include "platform/devices/cpu.h"
#include "platform/dos/machine_settings.h"

namespace varn {
namespace {

TEST(DosServicesOnParts, IdleCallsHandTheTimeSliceOn) {
  struct Case {
    std::string what;
    std::uint8_t vector;
    std::uint16_t ax;
    bool desqview;
    int released;
    std::uint8_t al;  // AL after the call
  };
  const Case cases[] = {
      {"INT 28h, the DOS idle call", 0x28, 0x0000, false, 1, 0x00},
      {"INT 2Fh AX=1680h, release the time slice", 0x2F, 0x1680, false, 1, 0x00},
      {"INT 2Fh AX=1600h, the Windows check", 0x2F, 0x1600, false, 0, 0x80},
      {"INT 15h AX=1000h under DESQview, its pause", 0x15, 0x1000, true, 1, 0x00},
      {"INT 15h AX=1000h without DESQview", 0x15, 0x1000, false, 0, 0x00},
      {"INT 15h AX=101Ah, DESQview's begin critical", 0x15, 0x101A, true, 0, 0x1A},
      {"INT 21h AH=30h, the DOS version", 0x21, 0x3000, false, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorTable vectors;
    MachineSettings settings;
    settings.desqview = c.desqview;
    settings.windowsAl = 0x80;
    Console console;
    int released = 0;
    InstallDosBiosServices({vectors, settings, console, [&released] { ++released; }});
    Registers regs;
    regs.ax = c.ax;
    ASSERT_TRUE(vectors.Get(c.vector));
    vectors.Get(c.vector)(regs);
    EXPECT_EQ(released, c.released);
    EXPECT_EQ(regs.al(), c.al);
  }
}

TEST(DosServicesOnParts, VideoCallsActOnTheConsoleHandedIn) {
  VectorTable vectors;
  MachineSettings settings;
  Console console;
  InstallDosBiosServices({vectors, settings, console, [] {}});
  Registers regs;
  regs.ax = 0x0100;  // AH=01h: cursor shape, CX=2000h hides it
  regs.cx = 0x2000;
  vectors.Get(0x10)(regs);
  EXPECT_TRUE(console.CursorHidden());
  regs = {};
  regs.ax = 0x0F00;  // AH=0Fh: the video mode, AH the columns
  vectors.Get(0x10)(regs);
  EXPECT_EQ(regs.al(), 3);
  EXPECT_EQ(regs.ah(), 80);
}

}  // namespace
}  // namespace varn
