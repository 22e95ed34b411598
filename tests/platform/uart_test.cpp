// The UART model against the data sheet, for what a DOS driver uses.
#include "platform/uart.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/line.h"

namespace varn {
namespace {

struct Wire : IrqLine {
  void Set(bool high) override {
    level = high;
    if (high) ++rises;
  }
  bool level = false;
  int rises = 0;
};

struct UartFixture : ::testing::Test {
  Uart uart{UartChip::k16550};
  BufferLine line;
  Wire wire;
  void SetUp() override {
    uart.ConnectIrq(&wire);
    uart.ConnectLine(&line);
    SetDivisor(12);  // 9600 bps: a character each 1.04 ms
    uart.Read(6);    // settle the modem deltas of the first sample
    uart.Tick(now);  // the receiver's clock starts
  }
  std::int64_t now = 0;
  void SetDivisor(std::uint16_t d) {
    const std::uint8_t lcr = uart.lcr();
    uart.Write(3, lcr | kLcrDlab);
    uart.Write(0, d & 0xFF);
    uart.Write(1, d >> 8);
    uart.Write(3, lcr);
  }
  void Tick(int ms = 10) {
    now += ms;
    uart.Tick(now);
  }
  std::uint8_t R(UartRegister r) { return uart.Read(static_cast<std::uint16_t>(r)); }
  void W(UartRegister r, std::uint8_t v) { uart.Write(static_cast<std::uint16_t>(r), v); }
};

TEST_F(UartFixture, IirReportsConditionsInPriorityOrderAndEachClearsAsTheSheetSays) {
  W(UartRegister::kModemControl, kMcrDtr | kMcrRts | kMcrOut2);
  line.Feed("x");
  Tick();                             // received data
  uart.InjectLineError(kLsrFraming);  // line status
  line.signals().dcd = false;         // modem status
  Tick();
  W(UartRegister::kInterruptEnable, 0x0F);  // THR empty on enable

  struct Step {
    std::uint8_t iir;
    UartRegister clearBy;
    const char* what;
  };
  const Step steps[] = {
      {kIirLineStatus, UartRegister::kLineStatus, "line status, cleared by LSR"},
      {kIirReceivedData, UartRegister::kData, "received data, cleared by RBR"},
      {kIirThre, UartRegister::kInterruptId, "THR empty, cleared by reading IIR"},
      {kIirModemStatus, UartRegister::kModemStatus, "modem status, cleared by MSR"},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(wire.level) << s.what;
    EXPECT_EQ(R(UartRegister::kInterruptId), s.iir) << s.what;
    if (s.clearBy != UartRegister::kInterruptId) R(s.clearBy);
  }
  EXPECT_EQ(R(UartRegister::kInterruptId), kIirNoInterrupt);
  EXPECT_FALSE(wire.level);
}

TEST_F(UartFixture, Out2GatesTheInterruptLine) {
  W(UartRegister::kInterruptEnable, kIerReceivedData);
  W(UartRegister::kModemControl, kMcrDtr);
  line.Feed("a");
  Tick();
  EXPECT_EQ(R(UartRegister::kInterruptId), kIirReceivedData);
  EXPECT_FALSE(wire.level) << "without OUT2 the request never reaches the controller";
  W(UartRegister::kModemControl, kMcrDtr | kMcrOut2);
  EXPECT_TRUE(wire.level);
}

TEST_F(UartFixture, LsrAndMsrBitsClearOnRead) {
  W(UartRegister::kModemControl, kMcrDtr);
  line.Feed("a");
  Tick();
  uart.InjectLineError(kLsrParity | kLsrBreak);
  const std::uint8_t lsr = R(UartRegister::kLineStatus);
  EXPECT_EQ(lsr & (kLsrDataReady | kLsrParity | kLsrBreak | kLsrThre | kLsrTemt),
            kLsrDataReady | kLsrParity | kLsrBreak | kLsrThre | kLsrTemt);
  EXPECT_EQ(R(UartRegister::kLineStatus) & kLsrErrors, 0) << "errors clear on read, data ready does not";
  EXPECT_EQ(R(UartRegister::kData), 'a');
  EXPECT_EQ(R(UartRegister::kLineStatus) & kLsrDataReady, 0);

  struct Case {
    const char* what;
    void (*change)(ModemSignals&);
    std::uint8_t delta;
  };
  const Case cases[] = {
      {"carrier drops", [](ModemSignals& s) { s.dcd = false; }, kMsrDeltaDcd},
      {"CTS drops", [](ModemSignals& s) { s.cts = false; }, kMsrDeltaCts},
      {"DSR drops", [](ModemSignals& s) { s.dsr = false; }, kMsrDeltaDsr},
      {"ring rises (no delta)", [](ModemSignals& s) { s.ri = true; }, 0},
      {"ring ends", [](ModemSignals& s) { s.ri = false; }, kMsrTrailingRi},
  };
  for (const Case& c : cases) {
    c.change(line.signals());
    EXPECT_EQ(R(UartRegister::kModemStatus) & 0x0F, c.delta) << c.what;
    EXPECT_EQ(R(UartRegister::kModemStatus) & 0x0F, 0) << c.what << ": deltas clear on read";
  }
  EXPECT_EQ(R(UartRegister::kModemStatus), 0) << "all signals off";
}

TEST_F(UartFixture, DivisorLatchSharesOffsetsZeroAndOneAndSetsTheLineSpeed) {
  W(UartRegister::kInterruptEnable, 0x05);
  W(UartRegister::kLineControl, 0x83);
  W(UartRegister::kData, 6);
  W(UartRegister::kInterruptEnable, 0);
  EXPECT_EQ(line.speed(), 9600) << "speed applies when the latch closes";
  W(UartRegister::kLineControl, 0x03);
  EXPECT_EQ(uart.divisor(), 6);
  EXPECT_EQ(line.speed(), 19200);
  EXPECT_EQ(R(UartRegister::kInterruptEnable), 0x05) << "IER kept while the latch was open";
  W(UartRegister::kLineControl, 0x83);
  EXPECT_EQ(R(UartRegister::kData), 6);
  EXPECT_EQ(R(UartRegister::kInterruptEnable), 0);
}

TEST_F(UartFixture, BytesCrossOnlyWhileDtrIsOn) {
  line.Feed("ab");
  Tick();
  EXPECT_EQ(R(UartRegister::kLineStatus) & kLsrDataReady, 0);
  W(UartRegister::kData, 'z');
  EXPECT_EQ(line.output(), "");
  W(UartRegister::kModemControl, kMcrDtr | kMcrRts);
  EXPECT_TRUE(line.dtr());
  EXPECT_TRUE(line.rts());
  Tick();
  Tick();  // one byte a character time: the second waits in the line
  EXPECT_EQ(R(UartRegister::kData), 'a');
  Tick();
  EXPECT_EQ(R(UartRegister::kData), 'b');
  W(UartRegister::kData, 'y');
  EXPECT_EQ(line.output(), "y");
}

TEST(UartPacingTest, ReceiverTakesBytesAtTheLineSpeedAndTheRestWaitsInTheLine) {
  struct Case {
    const char* what;
    std::uint16_t divisor;
    int msPerTick, ticks;
    int expected;
  };
  const Case cases[] = {
      // 300 bps, 10 ms a tick: 0.3 of a character by the clock and 1/8 by the tick.
      {"300 bps on a running clock", 384, 10, 100, 42},
      {"a clock that stands still: an eighth a tick", 384, 0, 80, 10},
      {"115200 bps: one a tick, the receive buffer holds one", 1, 10, 50, 50},
  };
  for (const Case& c : cases) {
    Uart uart;
    BufferLine line;
    uart.ConnectLine(&line);
    uart.Write(3, kLcrDlab);
    uart.Write(0, c.divisor & 0xFF);
    uart.Write(1, c.divisor >> 8);
    uart.Write(3, 0x03);
    uart.Write(4, kMcrDtr);
    line.Feed(std::string(200, 'z'));
    std::int64_t now = 0;
    uart.Tick(now);
    int received = 0;
    for (int i = 0; i < c.ticks; ++i) {
      now += c.msPerTick;
      uart.Tick(now);
      if (uart.Read(5) & kLsrDataReady) {
        uart.Read(0);
        ++received;
      }
    }
    EXPECT_EQ(received, c.expected) << c.what;
    EXPECT_EQ(line.inputLeft(), 200u - static_cast<unsigned>(received)) << c.what;
  }
}

TEST_F(UartFixture, ThreInterruptOnEnableAndAfterEachTransmittedByte) {
  W(UartRegister::kModemControl, kMcrDtr | kMcrOut2);
  EXPECT_FALSE(wire.level);
  W(UartRegister::kInterruptEnable, kIerThre);
  EXPECT_EQ(R(UartRegister::kInterruptId), kIirThre);
  EXPECT_EQ(R(UartRegister::kInterruptId), kIirNoInterrupt);
  W(UartRegister::kData, 'q');
  EXPECT_EQ(R(UartRegister::kInterruptId), kIirThre) << "the byte left, THR is empty again";
  line.SetCanSend(false);
  W(UartRegister::kData, 'r');
  EXPECT_EQ(R(UartRegister::kLineStatus) & kLsrThre, 0) << "held while the line cannot take it";
  EXPECT_EQ(R(UartRegister::kInterruptId), kIirNoInterrupt);
  line.SetCanSend(true);
  Tick();
  EXPECT_EQ(line.output(), "qr");
  EXPECT_EQ(R(UartRegister::kInterruptId), kIirThre);
}

// A run written to the holding register goes while the line takes it; the
// first byte it does not take is held (THR not empty, no interrupt) and the
// run stops there; the held byte leaves once the line has room again.
struct RoomLine : BufferLine {
  int room = 0;
  bool CanSend() override { return room > 0; }
  void Send(std::uint8_t byte) override {
    --room;
    BufferLine::Send(byte);
  }
};

TEST_F(UartFixture, ARunGoesWhileTheLineTakesItAndStopsAtTheFirstByteHeld) {
  struct Case {
    const char* what;
    int room;
    std::size_t taken;
    const char* sentAtOnce;
  };
  const Case cases[] = {
      {"room for all", 100, 6, "abcdef"}, {"room for two", 2, 3, "ab"}, {"no room", 0, 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoomLine room;
    Uart u{UartChip::k16550};
    Wire w;
    u.ConnectIrq(&w);
    u.ConnectLine(&room);
    u.Write(4, kMcrDtr | kMcrOut2);
    u.Write(1, kIerThre);
    EXPECT_EQ(u.Read(2), kIirThre);
    room.room = c.room;
    const std::string run = "abcdef";
    EXPECT_EQ(u.WriteRun(0, reinterpret_cast<const std::uint8_t*>(run.data()), run.size()), c.taken);
    EXPECT_EQ(room.output(), c.sentAtOnce);
    const bool all = c.taken == run.size() && room.output() == run;
    EXPECT_EQ((u.lsr() & kLsrThre) != 0, all);
    EXPECT_EQ(u.Read(2), all ? kIirThre : kIirNoInterrupt);
    EXPECT_EQ(u.WriteRun(0, reinterpret_cast<const std::uint8_t*>("z"), 1), all ? 1u : 0u)
        << "a full holding register takes nothing more";
    room.room = 100;
    u.Tick(1000);
    EXPECT_EQ(room.output(), all ? run + "z" : run.substr(0, c.taken))
        << "the held byte follows, nothing else";
  }
}

TEST(UartChipTest, FifoBitsOnlyOnThe16550AndScratchOnlyPast8250) {
  struct Case {
    UartChip chip;
    std::uint8_t iirAfterFcr;
    std::uint8_t scratch;
  };
  const Case cases[] = {
      {UartChip::k8250, 0x01, 0xFF},
      {UartChip::k16450, 0x01, 0x5A},
      {UartChip::k16550, 0xC1, 0x5A},
  };
  for (const Case& c : cases) {
    Uart u(c.chip);
    u.Write(2, kFcrEnable);
    u.Write(7, 0x5A);
    EXPECT_EQ(u.Read(2), c.iirAfterFcr) << static_cast<int>(c.chip);
    EXPECT_EQ(u.Read(7), c.scratch) << static_cast<int>(c.chip);
  }
}

}  // namespace
}  // namespace varn
