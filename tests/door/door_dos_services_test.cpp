// What the software PC's DOS and BIOS services answer, as the door layer asks:
// the multitasker each machine setting gives, the video adapter, the cursor
// shapes, and the idle calls as a hooked vector sees them.
#include <gtest/gtest.h>

#include <string>

#include "door/io/multitasker.h"
#include "door/io/video.h"
#include "platform/devices/cpu.h"
#include "support/idle_call_log.h"
#include "support/test_machine.h"

namespace varn {
namespace {

TEST(DosServices, MultitaskerOfEachMachine) {
  struct Case {
    const char* name;
    MachineSettings settings;
    MultitaskerKind expected;
  };
  auto with = [](auto change) {
    MachineSettings s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"DOS 6.22", {}, MultitaskerKind::kDos5Network},
      {"DOS 3.30", with([](MachineSettings& s) {
         s.dosMajor = 3;
         s.dosMinor = 30;
       }),
       MultitaskerKind::kNone},
      {"OS/2 2.x", with([](MachineSettings& s) { s.dosMajor = 20; }), MultitaskerKind::kOs2},
      {"OS/2 1.x", with([](MachineSettings& s) { s.dosMajor = 10; }), MultitaskerKind::kOs2},
      {"DESQview", with([](MachineSettings& s) { s.desqview = true; }), MultitaskerKind::kDesqview},
      {"Windows 3.1 enhanced", with([](MachineSettings& s) { s.windowsAl = 0x03; }),
       MultitaskerKind::kWindows},
      {"Windows AL=01h is none", with([](MachineSettings& s) { s.windowsAl = 0x01; }),
       MultitaskerKind::kDos5Network},
      {"Windows AL=80h is none", with([](MachineSettings& s) { s.windowsAl = 0x80; }),
       MultitaskerKind::kDos5Network},
      {"Windows AL=FFh is none", with([](MachineSettings& s) { s.windowsAl = 0xFF; }),
       MultitaskerKind::kDos5Network},
      {"Windows NT", with([](MachineSettings& s) {
         s.dosMajor = 5;
         s.dosMinor = 0;
         s.dosTrueVersion = 0x3205;
       }),
       MultitaskerKind::kWindowsNt},
      {"DESQview wins over Windows", with([](MachineSettings& s) {
         s.desqview = true;
         s.windowsAl = 3;
       }),
       MultitaskerKind::kDesqview},
      {"OS/2 is not asked for DESQview", with([](MachineSettings& s) {
         s.dosMajor = 20;
         s.desqview = true;
       }),
       MultitaskerKind::kOs2},
      {"true version below 5", with([](MachineSettings& s) {
         s.dosMajor = 5;
         s.dosTrueVersion = 0x0004;
       }),
       MultitaskerKind::kNone},
  };
  for (const Case& c : cases) {
    test::TestMachine m(c.settings);
    EXPECT_EQ(DetectMultitasker(*m), c.expected) << c.name;
  }
  EXPECT_EQ(MultitaskerMessage(MultitaskerKind::kDos5), "Dos 5.0+ Detected");
  EXPECT_EQ(MultitaskerMessage(MultitaskerKind::kDos5Network), "Dos 5.0 with Network Detected");
}

TEST(DosServices, AdapterKindAndCursorShapes) {
  struct Case {
    const char* name;
    bool egaVga, colour;
    std::uint16_t fontHeight, equipment;
    AdapterKind kind;
    int start, end;
  };
  const Case cases[] = {
      {"VGA colour", true, true, 16, 0x20, AdapterKind::kEgaVgaColour, 14, 15},
      {"EGA mono", true, false, 14, 0x30, AdapterKind::kEgaVgaMono, 12, 13},
      {"MDA", false, false, 0, 0x30, AdapterKind::kMonochrome, 12, 13},
      {"CGA", false, true, 0, 0x20, AdapterKind::kColour, 6, 7},
  };
  for (const Case& c : cases) {
    MachineSettings s;
    s.egaVga = c.egaVga;
    s.colourDisplay = c.colour;
    s.fontHeight = c.fontHeight;
    s.equipmentWord = c.equipment;
    test::TestMachine m(s);
    EXPECT_EQ(DetectAdapterKind(*m), c.kind) << c.name;
    HideCursor(*m);
    EXPECT_TRUE(m->console().CursorHidden()) << c.name;
    NormalCursor(*m, c.kind);
    EXPECT_FALSE(m->console().CursorHidden()) << c.name;
    EXPECT_EQ(m->console().CursorStart(), c.start) << c.name;
    EXPECT_EQ(m->console().CursorEnd(), c.end) << c.name;
  }
}

TEST(DosServices, VideoModeGetAndSet) {
  test::TestMachine m;
  EXPECT_EQ(GetVideoMode(*m), 3);
  SetVideoMode(*m, 7);
  EXPECT_EQ(GetVideoMode(*m), 7);
}

TEST(DosServices, IdleCallsAreRecordedAndStillServed) {
  test::TestMachine m;
  auto log = RecordIdleCalls(*m);
  int served = 0;
  log->onCall = [&](IdleCall) { ++served; };
  Registers r;
  m->Int(0x28, r);
  r = {};
  r.ax = 0x1680;
  m->Int(0x2F, r);
  EXPECT_EQ(r.al(), 0x00) << "the release call answers as supported";
  r = {};
  r.ax = 0x1600;
  m->Int(0x2F, r);  // the Windows test is not an idle call
  EXPECT_EQ(r.al(), 0x00) << "the service behind the hook still answers";
  r = {};
  r.ax = 0x1000;
  m->Int(0x15, r);
  EXPECT_EQ(log->calls, (std::vector<IdleCall>{IdleCall::kDosIdle, IdleCall::kReleaseTimeSlice,
                                               IdleCall::kDesqviewPause}));
  EXPECT_EQ(served, 3);
  EXPECT_EQ(log->Count(IdleCall::kDosIdle), 1);
}

}  // namespace
}  // namespace varn
