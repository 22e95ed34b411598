// The resident INT 14h drivers: the FOSSIL functions and information record,
// the DigiBoard functions the port interface uses, and absent drivers.
#include <gtest/gtest.h>

#include "platform/devices/int14_digi.h"
#include "platform/devices/int14_fossil.h"
#include "platform/devices/line.h"
#include "platform/devices/serial_hardware.h"
#include "platform/machine/machine.h"
#include "support/test_machine.h"

namespace varn {
namespace {

Registers Call(Machine& m, std::uint8_t ah, std::uint8_t al = 0, std::uint16_t dx = 0) {
  Registers r;
  r.set_ah(ah);
  r.set_al(al);
  r.dx = dx;
  m.Int(0x14, r);
  return r;
}

MachineSettings Only(bool fossil, bool digi) {
  MachineSettings s;
  s.fossilResident = fossil;
  s.digiResident = digi;
  s.fossilIdentification = "BNU 1.70 test driver";
  s.digiIdentification = "XIDOS test";
  return s;
}

struct FossilFixture : ::testing::Test {
  test::TestMachine tm{Only(true, false)};
  Machine& m = *tm;
  BufferLine line;
  void SetUp() override { m.AttachCallerLine(&line); }
};

TEST_F(FossilFixture, InitialiseAnswersTheSignatureForPortsZeroToThree) {
  for (std::uint16_t port = 0; port < 4; ++port) {
    const Registers r = Call(m, 0x04, 0, port);
    EXPECT_EQ(r.ax, 0x1954) << "port " << port;
    EXPECT_EQ(r.bl(), 0x1B) << "highest function";
    EXPECT_TRUE(m.serial().fossil()->initialised(port));
  }
  EXPECT_NE(Call(m, 0x04, 0, 4).ax, 0x1954) << "port 4 is not served";
  EXPECT_TRUE(line.dtr()) << "initialising raises DTR";
  Call(m, 0x05);
  EXPECT_TRUE(line.dtr()) << "deinitialising leaves DTR as it is";
  Call(m, 0x06, 0);
  EXPECT_FALSE(line.dtr());
}

TEST_F(FossilFixture, InformationRecordPointsAtTheIdentification) {
  Registers r;
  r.set_ah(0x1B);
  r.cx = 19;
  r.es = 0x3000;
  r.di = 0x0040;
  m.memory().Write8(0x3000, 0x0040 + 19, 0xEE);
  m.Int(0x14, r);
  Memory& mem = m.memory();
  EXPECT_EQ(r.ax, 19) << "bytes transferred";
  EXPECT_EQ(mem.Read16(0x3000, 0x40), 19) << "record size";
  EXPECT_EQ(mem.Read8(0x3000, 0x42), 5) << "FOSSIL revision";
  const std::uint16_t off = mem.Read16(0x3000, 0x44), seg = mem.Read16(0x3000, 0x46);
  EXPECT_EQ(mem.ReadText(seg, off), "BNU 1.70 test driver");
  EXPECT_EQ(mem.Read8(0x3000, 0x40 + 19), 0xEE) << "nothing past the 19 bytes";

  r = Registers{};
  r.set_ah(0x1B);
  r.cx = 6;
  r.es = 0x3100;
  m.Int(0x14, r);
  EXPECT_EQ(r.ax, 6) << "a short buffer gets only its size";
  EXPECT_EQ(mem.Read8(0x3100, 6), 0);
}

// Every byte of the record, low byte first: size, revisions, the far pointer
// to the identification, input size and free (a byte waiting), output size
// and free, 80x25, the rate code.
TEST_F(FossilFixture, InformationRecordBytes) {
  line.Feed("x");
  Registers r;
  r.set_ah(0x1B);
  r.cx = 19;
  r.es = 0x3000;
  r.di = 0x0100;
  m.Int(0x14, r);
  const std::uint8_t want[19] = {0x13, 0x00, 0x05, 0x01, 0x10, 0x00, 0x00, 0xC8, 0x00, 0x10,
                                 0xFF, 0x0F, 0x00, 0x10, 0x00, 0x10, 0x50, 0x19, 0x03};
  for (std::uint16_t i = 0; i < 19; ++i)
    EXPECT_EQ(m.memory().Read8(0x3000, static_cast<std::uint16_t>(0x0100 + i)), want[i]) << "byte " << i;
}

TEST_F(FossilFixture, StatusTransmitReceiveAndPurges) {
  Call(m, 0x04);
  Registers r = Call(m, 0x03);
  EXPECT_EQ(r.ah() & 0x01, 0) << "no data";
  EXPECT_EQ(r.ah() & 0x20, 0x20) << "room to send";
  EXPECT_EQ(r.al() & 0x88, 0x88) << "carrier and the always-set bit";
  line.Feed("hi");
  EXPECT_EQ(Call(m, 0x03).ah() & 0x01, 0x01);
  EXPECT_EQ(Call(m, 0x02).al(), 'h');
  Call(m, 0x0A);
  EXPECT_EQ(Call(m, 0x03).ah() & 0x01, 0) << "input purged";
  Call(m, 0x01, 0xFF);
  Call(m, 0x01, 0x00);
  EXPECT_EQ(line.output(), std::string("\xFF\x00", 2));
  Call(m, 0x08);
  EXPECT_EQ(line.drains(), 1);
  Call(m, 0x09);
  EXPECT_EQ(line.outputPurges(), 1);
  line.signals().dcd = false;
  EXPECT_EQ(Call(m, 0x03).al() & 0x80, 0);
  EXPECT_EQ(Call(m, 0x02).ah() & 0x80, 0x80) << "receive with wait gives up once the carrier is gone";
}

TEST_F(FossilFixture, RateCodeIsKeptButThePortRateIsLocked) {
  line.SetSpeed(57600);  // as the BBS set it
  for (std::uint8_t al : {0x43, 0x63, 0x83, 0xE3, 0x23}) {
    const Registers r = Call(m, 0x00, al);
    EXPECT_EQ(r.al() & 0x88, 0x88) << "status comes back";
    EXPECT_EQ(line.speed(), 57600) << std::hex << int(al);
    EXPECT_EQ(m.serial().fossil()->rateCode(), al);
  }
  const Registers t = Call(m, 0x07);
  EXPECT_EQ(t.al(), 0x1C);
  EXPECT_EQ(t.dx, 55);
}

TEST(Int14Test, AbsentDriversAndTheSharedVector) {
  struct Case {
    bool fossil, digi;
    bool fossilAnswers, digiAnswers;
  };
  const Case cases[] = {{true, true, true, true},
                        {true, false, true, false},
                        {false, true, false, true},
                        {false, false, false, false}};
  for (const Case& c : cases) {
    test::TestMachine tm{Only(c.fossil, c.digi)};
    BufferLine line;
    tm->AttachCallerLine(&line);
    const std::string name =
        std::string("fossil=") + (c.fossil ? "on" : "off") + " digi=" + (c.digi ? "on" : "off");
    Registers r;
    r.set_ah(0x06);
    r.set_al(0xFF);
    tm->Int(0x14, r);
    const bool digiNamed = r.ah() == 0 && tm->memory().ReadText(r.es, r.bx) == "XIDOS test";
    EXPECT_EQ(digiNamed, c.digiAnswers) << name;
    EXPECT_EQ(Call(*tm, 0x0C).ah() != 0xFF, c.digiAnswers) << name << ": DigiBoard open";
    EXPECT_EQ(Call(*tm, 0x04).ax == 0x1954, c.fossilAnswers) << name << ": FOSSIL initialise";
  }
}

struct DigiFixture : ::testing::Test {
  test::TestMachine tm{Only(false, true)};
  Machine& m = *tm;
  BufferLine line;
  void SetUp() override { m.AttachCallerLine(&line); }
};

TEST_F(DigiFixture, OpenInformationSendReceiveStatus) {
  EXPECT_EQ(Call(m, 0x0C, 0, 2).ah(), 0);
  EXPECT_TRUE(m.serial().digi()->open(2));
  EXPECT_EQ(Call(m, 0x0C, 0, 9).ah(), 0xFF);
  Registers v = Call(m, 0x06, 0x01);
  EXPECT_EQ(v.ah(), 0);
  EXPECT_EQ(v.bx, DigiDriver::kDriverVersion);
  Registers b;
  b.set_ah(0x06);
  b.set_al(0x02);
  m.Int(0x14, b);
  EXPECT_EQ(b.al(), DigiDriver::kBoardPcXi);

  const Registers sent = Call(m, 0x01, 'Q');
  EXPECT_EQ(sent.ah() & 0x20, 0x20) << "transmitter ready";
  EXPECT_EQ(line.output(), "Q");
  EXPECT_EQ(Call(m, 0x02).ah() & 0x80, 0x80) << "nothing to receive: time-out";
  line.Feed("k");
  Registers s = Call(m, 0x03);
  EXPECT_EQ(s.ah() & 0x01, 0x01);
  EXPECT_EQ(s.al() & 0xB0, 0xB0) << "DCD, DSR, CTS";
  const Registers got = Call(m, 0x02);
  EXPECT_EQ(got.ah(), 0);
  EXPECT_EQ(got.al(), 'k');
  Call(m, 0x11);
  EXPECT_EQ(line.drains(), 1);
}

// The block calls: FOSSIL 19h takes CX bytes from ES:DI, DigiBoard 0Eh from
// ES:BX; AX says how many went, none when the line has no room.
TEST(Int14BlockTest, FossilBlockWriteAndDigiStringWrite) {
  struct Case {
    const char* name;
    bool fossil;
    bool room;
    std::uint16_t count;
    std::uint16_t taken;
  };
  const Case cases[] = {
      {"FOSSIL 19h", true, true, 5, 5},
      {"FOSSIL 19h, no room", true, false, 5, 0},
      {"FOSSIL 19h, nothing", true, true, 0, 0},
      {"DigiBoard 0Eh", false, true, 5, 5},
      {"DigiBoard 0Eh, no room", false, false, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestMachine tm{Only(c.fossil, !c.fossil)};
    BufferLine line;
    tm->AttachCallerLine(&line);
    line.SetCanSend(c.room);
    tm->memory().WriteText(0x3000, 0x0010, std::string("ab\0\xFFz", 5));
    Registers r;
    r.set_ah(c.fossil ? 0x19 : 0x0E);
    r.cx = c.count;
    r.es = 0x3000;
    (c.fossil ? r.di : r.bx) = 0x0010;
    tm->Int(0x14, r);
    EXPECT_EQ(r.ax, c.taken);
    EXPECT_EQ(line.output(), std::string("ab\0\xFFz", 5).substr(0, c.taken));
  }
}

}  // namespace
}  // namespace varn
