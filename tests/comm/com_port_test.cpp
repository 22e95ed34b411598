// ComPort over its three drivers: what each operation asks of INT 14h or the
// UART, against the resident driver models and a recorder of INT 14h calls.
#include "comm/com_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "comm/fossil_rates.h"
#include "platform/devices/line.h"
#include "platform/devices/serial_hardware.h"
#include "platform/machine/machine.h"
#include "support/test_machine.h"

namespace varn {
namespace {

MachineSettings Settings(std::string fossilId = "BNU 1.70 test driver") {
  MachineSettings s;
  s.fossilIdentification = std::move(fossilId);
  s.digiIdentification = "XIDOS 3.0";
  return s;
}

// Records every INT 14h call on its way to the resident driver; a test may
// answer in the driver's place.
struct Int14Recorder {
  std::vector<Registers> calls;
  std::function<bool(Registers&)> answer;  // true: answered, do not pass on
  void Install(Machine& m) {
    InterruptHandler inner = m.vectors().Get(0x14);
    m.vectors().Set(0x14, [this, inner](Registers& r) {
      calls.push_back(r);
      if (answer && answer(r)) return;
      if (inner) inner(r);
    });
  }
  std::vector<std::uint8_t> Functions() const {
    std::vector<std::uint8_t> f;
    for (const Registers& r : calls) f.push_back(r.ah());
    return f;
  }
};

struct ComPortFixture : ::testing::Test {
  explicit ComPortFixture(MachineSettings s = Settings()) : tm(std::move(s)) {}
  test::TestMachine tm;
  Machine& m = *tm;
  BufferLine line;
  ComPort port{m};
  Int14Recorder int14;
  void SetUp() override {
    m.AttachCallerLine(&line);
    port.SetPortTable(port.GetPortTable());
    int14.Install(m);
  }
};

// The edges of the rate table: where one row ends and the next begins, the
// exact speeds next to the gaps between them, and what lies outside it.
TEST(FossilRatesTest, EdgesOfTheNormalAndBnuTables) {
  struct Case {
    std::int32_t bps;
    std::uint8_t normal, bnu;
    bool extended;
  };
  const Case cases[] = {
      {std::numeric_limits<std::int32_t>::min(), 0x03, 0x03, false},
      {0, 0x03, 0x03, false},
      {299, 0x03, 0x03, false},
      {300, 0x43, 0x43, false},
      {301, 0x03, 0x03, false},  // between listed speeds: "any other value"
      {9599, 0x03, 0x03, false},
      {9600, 0xE3, 0xE3, false},
      {9601, 0x03, 0x03, false},  // a range starts
      {19200, 0x03, 0x03, false},
      {19201, 0x23, 0x23, false},
      {38400, 0x23, 0x23, false},
      {38401, 0x43, 0x63, true},  // past what the rate field can say: folded, BNU keyed
      {57600, 0x43, 0x63, true},
      {57601, 0x63, 0x83, true},
      {76800, 0x63, 0x83, true},
      {76801, 0x83, 0x83, true},
      {std::numeric_limits<std::int32_t>::max(), 0x83, 0x83, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FossilRateFor(c.bps, false), (FossilRate{c.normal, false})) << c.bps << " normal";
    EXPECT_EQ(FossilRateFor(c.bps, true), (FossilRate{c.bnu, c.extended})) << c.bps << " BNU";
  }
}

TEST_F(ComPortFixture, GivesThePcsStandardPortTable) {
  EXPECT_FALSE(port.PortReady());
  // The PC's standard serial ports, written out: COM1 to COM4.
  const std::array<std::uint16_t, 4> kBases{0x3F8, 0x2F8, 0x3E8, 0x2E8};
  const std::array<std::uint8_t, 4> kIrqs{4, 3, 4, 3};
  EXPECT_EQ(port.GetPortTable().base, kBases);
  EXPECT_EQ(port.GetPortTable().irq, kIrqs);
}

// A port on a fresh machine with `kind` selected, INT 14h recorded from then on.
struct ChosenPort {
  explicit ChosenPort(DriverKind kind) {
    tm->AttachCallerLine(&line);
    port.SetPortTable(kStandardPortTable);
    port.SelectDriver(kind);
    int14.Install(*tm);
  }
  test::TestMachine tm{Settings()};
  BufferLine line;
  ComPort port{*tm};
  Int14Recorder int14;
};

// Each kind the control file can choose: the driver's identification, and the
// INT 14h functions its open and close issue (none for the built-in driver).
// A choice made again replaces the one before.
TEST(ComPortChoiceTest, EachKindSelectsItsDriver) {
  using Functions = std::vector<std::uint8_t>;
  struct Case {
    DriverKind kind;
    const char* identification;
    Functions open, close;
    bool serialCardOpened;
  };
  const Case cases[] = {
      {DriverKind::kUart, "", {}, {}, true},
      {DriverKind::kDigi, "XIDOS 3 Version[300] : PC/Xi4", {0x0C, 0xF4, 0x05}, {}, false},
      {DriverKind::kFossil, "BNU 1.70 test driver", {0x05, 0x04}, {0x05}, false},
      {DriverKind::kFossilAsLeft, "BNU 1.70 test driver", {0x09, 0x0A}, {}, false},
  };
  for (const DriverKind before : {DriverKind::kUart, DriverKind::kDigi, DriverKind::kFossilAsLeft}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(static_cast<int>(c.kind));
      ChosenPort rig(before);
      auto& [tm, line, port, int14] = rig;
      EXPECT_EQ(port.SelectDriver(c.kind), c.identification);
      int14.calls.clear();
      port.OpenPort(1);
      EXPECT_TRUE(port.PortReady());
      EXPECT_EQ(int14.Functions(), c.open);
      EXPECT_EQ(tm->serial().uart(0).mcr() != 0, c.serialCardOpened) << "the built-in driver raises DTR";
      int14.calls.clear();
      port.ClosePort(1);
      EXPECT_EQ(int14.Functions(), c.close);
    }
  }
}

// Why a port did not open, in each driver's words: the resident drivers' lines
// go to the screen and the door log, the built-in driver's to the log alone.
TEST(ComPortChoiceTest, EachDriverGivesItsOwnFailureText) {
  struct Case {
    DriverKind kind;
    std::uint8_t port;
    std::vector<std::string> lines;
    bool onScreen;
  };
  const Case cases[] = {
      {DriverKind::kFossil,
       1,
       {"Fossil was not initialized properly! You should change to INTERNAL", "communications routines."},
       true},
      {DriverKind::kDigi, 9, {"DigiDriver was not initialized properly!"}, true},
      {DriverKind::kUart, 5, {"COM5: no such port (the port number must be 1 to 4)"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    ChosenPort rig(c.kind);
    auto& [tm, line, port, int14] = rig;
    int14.answer = [](Registers& r) {
      if (r.ah() != 0x04) return false;
      r.ax = 0;  // a FOSSIL that does not start
      return true;
    };
    port.OpenPort(c.port);
    ASSERT_FALSE(port.PortReady());
    const PortFailure failure = port.OpenFailure();
    EXPECT_EQ(failure.lines, c.lines);
    EXPECT_EQ(failure.onScreen, c.onScreen);
    // Opened after all: nothing to report.
    int14.answer = nullptr;
    port.OpenPort(1);
    ASSERT_TRUE(port.PortReady());
    EXPECT_TRUE(port.OpenFailure().lines.empty());
  }
}

TEST_F(ComPortFixture, SelectFossilReadsTheIdentificationThroughTheRecord) {
  const std::string text = port.SelectDriver(DriverKind::kFossil);
  EXPECT_EQ(text, "BNU 1.70 test driver");
  ASSERT_EQ(int14.calls.size(), 1u);
  const Registers& r = int14.calls[0];
  EXPECT_EQ(r.ah(), 0x1B);
  EXPECT_EQ(r.cx, 19);
  EXPECT_EQ(r.dx, 0);
  EXPECT_EQ(r.es, ProgramBuffers::kSegment);
  EXPECT_EQ(r.di, ProgramBuffers::kInfoRecordOffset);
}

TEST(ComPortIdentTest, IdentificationCutAt61AndBnuInAnyCase) {
  struct Case {
    std::string ident;
    std::string text;
    bool bnu;
  };
  const std::string seventy(70, 'x');
  const Case cases[] = {
      {seventy, std::string(61, 'x'), false},
      {"X00 revision 1.5", "X00 revision 1.5", false},
      {"the bNu fossil", "the bNu fossil", true},
      // Only the 61 characters taken are looked at.
      {std::string(61, 'y') + "BNU", std::string(61, 'y'), false},
  };
  for (const Case& c : cases) {
    test::TestMachine tm(Settings(c.ident));
    BufferLine line;
    tm->AttachCallerLine(&line);
    ComPort port(*tm);
    EXPECT_EQ(port.SelectDriver(DriverKind::kFossil), c.text) << c.ident;
    // A BNU driver takes BNU's code for 57600.
    Int14Recorder int14;
    int14.Install(*tm);
    port.SetSpeed(57600);
    ASSERT_EQ(int14.calls.size(), 1u);
    EXPECT_EQ(int14.calls[0].al(), c.bnu ? 0x63 : 0x43) << c.ident;
  }
}

TEST_F(ComPortFixture, FossilOpenSpeedAndTraffic) {
  port.SelectDriver(DriverKind::kFossil);
  int14.calls.clear();
  port.OpenPort(2);
  EXPECT_TRUE(port.PortReady());
  EXPECT_EQ(int14.calls[0].dx, 1) << "the port index, COM2 - 1";
  EXPECT_EQ(int14.Functions(), (std::vector<std::uint8_t>{0x05, 0x04}));
  EXPECT_EQ(int14.calls[1].bx, 0);
  EXPECT_EQ(int14.calls[1].dx, 1);

  int14.calls.clear();
  port.SetSpeed(57600);
  ASSERT_EQ(int14.calls.size(), 1u);
  EXPECT_EQ(int14.calls[0].al(), 0x63) << "BNU table";
  EXPECT_EQ(int14.calls[0].bx, 0x69DC);
  EXPECT_EQ(int14.calls[0].cx, 0x69DC);

  port.SendByte(0xFF);
  EXPECT_EQ(line.output(), "\xFF");
  EXPECT_FALSE(port.ByteWaiting());
  EXPECT_EQ(port.ReceiveByte(), 0);
  line.Feed("R");
  EXPECT_TRUE(port.ByteWaiting());
  EXPECT_EQ(port.ReceiveByte(), 'R');
  EXPECT_TRUE(port.CarrierDetected());
  line.signals().dcd = false;
  EXPECT_FALSE(port.CarrierDetected());

  int14.calls.clear();
  port.DrainOutput();
  port.PurgeOutput();
  port.ClosePort(2);
  EXPECT_EQ(int14.Functions(), (std::vector<std::uint8_t>{0x08, 0x09, 0x05}));
  for (const Registers& r : int14.calls) EXPECT_EQ(r.dx, 1) << "every call names the port";
}

TEST(ComPortSpeedTest, SpeedPerDriverAndFossilTable) {
  struct Case {
    std::string ident;
    std::int32_t bps;
    std::uint8_t al;
    bool extendedKey;
  };
  const Case cases[] = {
      {"X00 FOSSIL", 57600, 0x43, false},
      {"BNU 1.70", 57600, 0x63, true},
      {"x00", 14400, 0x03, false},
      {"bnu", 19200, 0x03, false},
  };
  for (const Case& c : cases) {
    test::TestMachine tm(Settings(c.ident));
    BufferLine line;
    tm->AttachCallerLine(&line);
    ComPort port(*tm);
    Int14Recorder int14;
    int14.Install(*tm);
    port.SelectDriver(DriverKind::kFossil);
    port.OpenPort(1);
    int14.calls.clear();
    port.SetSpeed(c.bps);
    ASSERT_EQ(int14.calls.size(), 1u) << c.ident;
    const Registers& r = int14.calls[0];
    EXPECT_EQ(r.ah(), 0x00);
    EXPECT_EQ(r.al(), c.al) << c.ident << " " << c.bps;
    EXPECT_EQ(r.bx == 0x69DC && r.cx == 0x69DC, c.extendedKey) << c.ident << " " << c.bps;
  }
}

TEST_F(ComPortFixture, ExtendedFossilIsUsedAsTheBbsLeftIt) {
  port.SelectDriver(DriverKind::kFossilAsLeft);
  int14.calls.clear();
  int14.answer = [](Registers& r) {
    r.ax = 0;  // even a driver that would refuse initialising: none is asked
    return r.ah() == 0x04;
  };
  port.OpenPort(1);
  EXPECT_TRUE(port.PortReady());
  EXPECT_EQ(int14.Functions(), (std::vector<std::uint8_t>{0x09, 0x0A}));
  int14.calls.clear();
  port.SetSpeed(2400);
  EXPECT_TRUE(int14.calls.empty());
  port.DrainOutput();
  port.ClosePort(1);
  EXPECT_EQ(int14.Functions(), std::vector<std::uint8_t>{0x08}) << "drained, never released";
}

TEST_F(ComPortFixture, FossilThatDoesNotStartLeavesPortReadyFalse) {
  port.SelectDriver(DriverKind::kFossil);
  int14.answer = [](Registers& r) {
    if (r.ah() != 0x04) return false;
    r.ax = 0x0000;
    return true;
  };
  port.OpenPort(1);
  EXPECT_FALSE(port.PortReady());
}

TEST_F(ComPortFixture, UartOpenPortRangeAndSpeed) {
  port.OpenPort(0);
  EXPECT_FALSE(port.PortReady());
  port.OpenPort(5);
  EXPECT_FALSE(port.PortReady());
  port.OpenPort(1);
  EXPECT_TRUE(port.PortReady());
  port.SetSpeed(14400);
  EXPECT_EQ(m.serial().uart(0).divisor(), 8);
  EXPECT_EQ(m.serial().uart(0).mcr(), 0x0B);
  port.OpenPort(1);
  EXPECT_TRUE(port.PortReady()) << "OpenPort closes every port first";
}

TEST_F(ComPortFixture, UartRoundTripAndCarrierDrop) {
  port.OpenPort(1);
  port.SetSpeed(38400);
  const std::string text("Right\r\n\x1B[1;33m\xFF\x00", 15);
  for (char c : text) port.SendByte(static_cast<std::uint8_t>(c));
  port.DrainOutput();
  EXPECT_EQ(line.output(), text);
  line.Feed(std::string("r\0\xFF", 3));
  std::string got;
  for (int i = 0; i < 20 && got.size() < 3; ++i) {
    tm.clock->Advance(1);
    if (port.ByteWaiting()) got.push_back(static_cast<char>(port.ReceiveByte()));
  }
  EXPECT_EQ(got, std::string("r\0\xFF", 3));
  EXPECT_TRUE(port.CarrierDetected());
  line.signals().dcd = false;
  EXPECT_FALSE(port.CarrierDetected());
  port.ClosePort(1);
  EXPECT_TRUE(line.dtr()) << "closing never hangs up";
}

// A line whose modem drops CTS, then the carrier after a while.
struct FlowLine : BufferLine {
  long carrierReads = 1000;
  ModemSignals Signals() override {
    ModemSignals s = BufferLine::Signals();
    if (signalReads() > carrierReads) s.dcd = false;
    return s;
  }
};

// A byte and a text alike.
TEST(ComPortFlowTest, SendWaitsForCtsAndGivesUpWhenTheCarrierGoes) {
  const std::function<void(ComPort&)> sends[] = {[](ComPort& p) { p.SendByte('x'); },
                                                 [](ComPort& p) { p.SendText("never"); }};
  for (const auto& send : sends) {
    test::TestMachine tm;
    FlowLine line;
    tm->AttachCallerLine(&line);
    ComPort port(*tm);
    port.SetPortTable(kStandardPortTable);
    port.OpenPort(1);
    port.SetSpeed(2400);
    line.signals().cts = false;
    line.carrierReads = line.signalReads() + 500;
    send(port);
    EXPECT_GT(line.signalReads(), line.carrierReads) << "it waited";
    port.DrainOutput();
    EXPECT_EQ(line.output(), "") << "nothing was sent";
  }
}

// Output that cannot leave: a drain gives up after its bound when the
// interrupt never comes, and at once when the caller has gone.
TEST(ComPortDrainTest, DrainOutputHasABoundAndEndsWithTheCarrier) {
  struct Case {
    const char* name;
    bool masked;       // someone masked the line: the handler never runs
    bool carrierGone;  // CTS off holds the byte, then the caller hangs up
    std::int64_t atLeastMs, belowMs;
  };
  const Case cases[] = {
      {"the interrupt never comes", true, false, UartPortDriver::kDrainStallMs,
       UartPortDriver::kDrainStallMs + 100},
      {"the carrier is gone", false, true, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestMachine tm;
    BufferLine line;
    tm->AttachCallerLine(&line);
    UartPortDriver port(*tm);
    port.SetPortTable(kStandardPortTable);
    ASSERT_TRUE(port.Open(1));
    port.SetSpeed(9600);
    if (c.masked) tm->Out(0x21, 0xFF);
    port.SendByte('a');
    if (c.carrierGone) {
      line.signals().cts = false;
      tm->In(0x80);
      ASSERT_EQ(port.uart().UartQueueText(1, "held back"), 9u);
      line.signals().dcd = false;
    }
    const std::int64_t before = tm->clock().MonotonicMs();
    port.DrainOutput();
    EXPECT_GE(tm->clock().MonotonicMs() - before, c.atLeastMs);
    EXPECT_LT(tm->clock().MonotonicMs() - before, c.belowMs);
  }
}

TEST_F(ComPortFixture, DigiSelectOpenAndTraffic) {
  const std::string text = port.SelectDriver(DriverKind::kDigi);
  EXPECT_EQ(text, "XIDOS 3 Version[300] : PC/Xi4");
  int14.calls.clear();
  port.OpenPort(3);
  EXPECT_TRUE(port.PortReady());
  EXPECT_EQ(int14.Functions(), (std::vector<std::uint8_t>{0x0C, 0xF4, 0x05}));
  for (const Registers& r : int14.calls) EXPECT_EQ(r.dx, 2);
  EXPECT_EQ(int14.calls[1].al(), 0);
  EXPECT_EQ(int14.calls[2].al(), 0);

  int14.calls.clear();
  port.SetSpeed(19200);
  EXPECT_EQ(int14.Functions(), std::vector<std::uint8_t>{0x09});
  // Opened with the transmitter not known ready: the first send asks the
  // status first, the next goes on the ready bit the send returned.
  int14.calls.clear();
  port.SendByte('D');
  port.SendByte('d');
  EXPECT_EQ(int14.Functions(), (std::vector<std::uint8_t>{0x03, 0x01, 0x01}));
  EXPECT_EQ(line.output(), "Dd");
  line.Feed("z");
  EXPECT_TRUE(port.ByteWaiting());
  EXPECT_EQ(port.ReceiveByte(), 'z');
  EXPECT_EQ(port.ReceiveByte(), 0);
  int14.calls.clear();
  port.DrainOutput();
  port.PurgeOutput();
  port.ClosePort(3);
  EXPECT_EQ(int14.Functions(), (std::vector<std::uint8_t>{0x11, 0x11}));
  line.signals().dcd = false;
  EXPECT_FALSE(port.CarrierDetected());
}

TEST_F(ComPortFixture, DigiTextWhenTheDriverDoesNotAnswerAndReceiveErrors) {
  int14.answer = [](Registers& r) {
    if (r.ah() == 0x06 && r.al() != 0xFF) {
      r.set_ah(0xFF);
      return true;
    }
    if (r.ah() == 0x03) {
      r.ax = 0x2180;  // data ready, transmitter ready, carrier
      return true;
    }
    if (r.ah() == 0x02) {
      r.ax = 0x0441;  // parity error with the byte
      return true;
    }
    return false;
  };
  EXPECT_EQ(port.SelectDriver(DriverKind::kDigi), "XIDOS 3 ");
  struct Case {
    std::uint16_t ax;
    std::uint8_t expected;
  };
  const Case cases[] = {{0x0441, 0}, {0x0241, 0}, {0x0841, 0}, {0x8041, 0}, {0x0141, 0x41}, {0x7141, 0x41}};
  for (const Case& c : cases) {
    int14.answer = [c](Registers& r) {
      if (r.ah() == 0x03) {
        r.ax = 0x2180;
        return true;
      }
      if (r.ah() == 0x02) {
        r.ax = c.ax;
        return true;
      }
      return false;
    };
    EXPECT_EQ(port.ReceiveByte(), c.expected) << std::hex << c.ax;
  }
}

TEST_F(ComPortFixture, DigiSendWaitsForTransmitterReadyUntilCarrierGoes) {
  port.SelectDriver(DriverKind::kDigi);
  port.OpenPort(1);
  int statusCalls = 0;
  int14.answer = [&statusCalls](Registers& r) {
    if (r.ah() != 0x03) return false;
    ++statusCalls;
    r.ax = statusCalls < 50 ? 0x0080 : 0x0000;  // not ready, then no carrier
    return true;
  };
  port.SendByte('n');
  EXPECT_EQ(statusCalls, 50);
  EXPECT_EQ(line.output(), "");
}

// A text in one call: the FOSSIL's block write and the DigiBoard's string
// write a block at a time, the byte calls where a driver has no block call or
// no room just now; every byte reaches the caller in order.
TEST(ComPortTextTest, EachDriverMovesATextInBlocks) {
  const std::string longText = [] {
    std::string t;
    for (int i = 0; i < 2500; ++i) t.push_back(static_cast<char>(i * 7));
    return t;
  }();
  using Functions = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    bool digi;
    std::string text;
    std::function<bool(Registers&)> answer;
    Functions functions;
  };
  int calls = 0;
  const Case cases[] = {
      {"FOSSIL, three blocks of at most 1 KiB", false, longText, nullptr, {0x19, 0x19, 0x19}},
      {"FOSSIL taking two bytes a call",
       false,
       "Joust",
       [](Registers& r) {
         if (r.ah() == 0x19) r.cx = std::min<std::uint16_t>(r.cx, 2);
         return false;
       },
       {0x19, 0x19, 0x19}},
      {"FOSSIL without room once: the waiting transmit, then blocks again",
       false,
       "Joust",
       [&calls](Registers& r) {
         if (r.ah() != 0x19 || calls++ > 0) return false;
         r.ax = 0;
         return true;
       },
       {0x19, 0x01, 0x19}},
      {"FOSSIL without the block call: the byte loop",
       false,
       "Joust",
       [](Registers& r) {
         if (r.ah() != 0x19) return false;
         r.ax = 0xFFFF;
         return true;
       },
       {0x19, 0x01, 0x01, 0x01, 0x01, 0x01}},
      {"DigiBoard, the status for its transmitter, then three strings",
       true,
       longText,
       nullptr,
       {0x03, 0x0E, 0x0E, 0x0E}},
      {"DigiBoard without the string call: the byte loop",
       true,
       "Joust",
       [](Registers& r) {
         if (r.ah() != 0x0E) return false;
         r.ax = 0xFF00;
         return true;
       },
       {0x03, 0x0E, 0x01, 0x01, 0x01, 0x01, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls = 0;
    test::TestMachine tm(Settings(c.digi ? "" : "X00 test driver"));
    BufferLine line;
    tm->AttachCallerLine(&line);
    ComPort port(*tm);
    if (c.digi) {
      port.SelectDriver(DriverKind::kDigi);
    } else {
      port.SelectDriver(DriverKind::kFossil);
    }
    port.OpenPort(1);
    Int14Recorder int14;
    int14.Install(*tm);
    int14.answer = c.answer;
    port.SendText(c.text);
    EXPECT_EQ(line.output(), c.text);
    EXPECT_EQ(int14.Functions(), c.functions);
  }
}

// Opened without sizes of its own, the built-in driver's rings hold 2048 bytes
// each: 2048 received and not taken are kept, the 2049th is dropped; 2048 bytes
// queue while the modem holds the transmitter off, no more.
TEST_F(ComPortFixture, UartRingsHold2048BytesByDefault) {
  UartPortDriver port(m);
  port.SetPortTable(kStandardPortTable);
  ASSERT_TRUE(port.Open(1));
  port.SetSpeed(115200);
  std::string sent;
  for (int i = 0; i < 2100; ++i) sent.push_back(static_cast<char>('a' + i % 26));
  line.Feed(sent);
  for (int i = 0; i < 2200 && line.inputLeft() > 0; ++i) {
    tm.clock->Advance(1);
    tm->In(0x80);
  }
  ASSERT_EQ(line.inputLeft(), 0u);
  std::string got;
  while (port.ByteWaiting()) got.push_back(static_cast<char>(port.ReceiveByte()));
  EXPECT_EQ(got, sent.substr(0, 2048));

  line.signals().cts = false;
  tm->In(0x80);
  EXPECT_EQ(port.uart().UartQueueText(1, std::string(3000, 'x')), 2048u);
  EXPECT_EQ(line.output(), "");
}

// The built-in driver's text: more than its ring holds, all of it in order.
TEST_F(ComPortFixture, UartTextLongerThanTheRing) {
  port.OpenPort(1);
  port.SetSpeed(38400);
  std::string text;
  for (int i = 0; i < 5000; ++i) text.push_back(static_cast<char>(i % 251));
  port.SendText(text);
  port.DrainOutput();
  EXPECT_EQ(line.output(), text);
}

}  // namespace
}  // namespace varn
