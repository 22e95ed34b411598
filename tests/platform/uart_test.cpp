// The UART model against the data sheet, for what a DOS driver uses.
#include "platform/devices/uart.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/devices/line.h"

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
  Tick();  // both have come by now: they are read in order
  EXPECT_EQ(R(UartRegister::kData), 'a');
  Tick();
  EXPECT_EQ(R(UartRegister::kData), 'b');
  W(UartRegister::kData, 'y');
  EXPECT_EQ(line.output(), "y");
}

// The receiver takes each byte no earlier than its character time, as many as
// its FIFO holds; the rest wait in the line, in order, none lost.
TEST(UartPacingTest, ReceiverTakesBytesAtTheLineSpeedAndTheRestWaitsInTheLine) {
  struct Case {
    const char* what;
    UartChip chip;
    std::uint16_t divisor;
    int msPerTick, ticks;
    bool readWhileReady;  // the whole FIFO a tick, or one byte
    int received, held;   // read by the program, and still in the FIFO at the end
  };
  const Case cases[] = {
      // 300 bps, 10 ms a tick: 0.3 of a character by the clock and 1/8 by the tick.
      {"300 bps on a running clock", UartChip::k16550, 384, 10, 100, false, 42, 0},
      {"a clock that stands still: an eighth a tick", UartChip::k16550, 384, 0, 80, false, 10, 0},
      // 9600 bps, 10 ms a tick: 9.725 characters a tick, the first character
      // time counted from DTR on; byte n comes once n character times have passed.
      {"9600 bps, the FIFO read out each tick", UartChip::k16550, 12, 10, 20, true, 194, 0},
      {"115200 bps, a byte read a tick: the FIFO full at each tick", UartChip::k16550, 1, 10, 50, false, 50, 15},
      {"115200 bps, the FIFO read out each tick: its depth a tick", UartChip::k16550, 1, 10, 10, true, 160, 0},
      {"115200 bps on a 16450: one buffer register", UartChip::k16450, 1, 10, 10, true, 10, 0},
  };
  for (const Case& c : cases) {
    Uart uart(c.chip);
    BufferLine line;
    uart.ConnectLine(&line);
    uart.Write(3, kLcrDlab);
    uart.Write(0, c.divisor & 0xFF);
    uart.Write(1, c.divisor >> 8);
    uart.Write(3, 0x03);
    uart.Write(4, kMcrDtr);
    std::string sent;
    for (int i = 0; i < 200; ++i) sent.push_back(static_cast<char>(i));
    line.Feed(sent);
    std::int64_t now = 0;
    uart.Tick(now);
    std::string got;
    for (int i = 0; i < c.ticks; ++i) {
      now += c.msPerTick;
      uart.Tick(now);
      if (c.readWhileReady) {
        std::uint8_t run[64];
        const std::size_t n = uart.ReadRun(0, 5, kLsrDataReady, run, sizeof run);
        got.append(reinterpret_cast<const char*>(run), n);
        EXPECT_LE(n, uart.ReceiveDepth()) << c.what;
      } else if (uart.Read(5) & kLsrDataReady) {
        got.push_back(static_cast<char>(uart.Read(0)));
      }
    }
    EXPECT_EQ(got.size(), static_cast<std::size_t>(c.received)) << c.what;
    EXPECT_EQ(got, sent.substr(0, got.size())) << c.what << ": in order";
    EXPECT_EQ(uart.ReceivedCount(), static_cast<std::size_t>(c.held)) << c.what;
    EXPECT_EQ(line.inputLeft(), sent.size() - got.size() - uart.ReceivedCount()) << c.what;
  }
}

// A run read is the driver's loop of a line status test and a buffer read:
// the same bytes, the same registers after it, whichever way it is read.
TEST(UartPacingTest, ARunReadSeesWhatTheLoopOfSingleReadsSees) {
  const auto filled = [](Uart& uart, BufferLine& line) {
    uart.ConnectLine(&line);
    uart.Write(3, kLcrDlab);
    uart.Write(0, 1);
    uart.Write(1, 0);
    uart.Write(3, 0x03);
    uart.Write(1, kIerReceivedData | kIerLineStatus);
    uart.Write(4, kMcrDtr | kMcrOut2);
    line.Feed("0123456789abcdefghij");
    uart.Tick(0);
    uart.Tick(10);
    uart.InjectLineError(kLsrParity);
  };
  Uart a, b;
  BufferLine la, lb;
  filled(a, la);
  filled(b, lb);
  ASSERT_EQ(a.ReceivedCount(), 16u);
  std::string loop;
  while (a.Read(5) & kLsrDataReady) loop.push_back(static_cast<char>(a.Read(0)));
  std::uint8_t run[32];
  const std::size_t n = b.ReadRun(0, 5, kLsrDataReady, run, sizeof run);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run), n), loop);
  EXPECT_EQ(loop, "0123456789abcdef");
  EXPECT_EQ(b.lsr(), a.lsr());
  EXPECT_EQ(b.Read(2), a.Read(2)) << "no condition left: the data read, the error bits cleared";
  EXPECT_EQ(b.irqHigh(), a.irqHigh());
  EXPECT_EQ(b.ReadRun(0, 5, kLsrDataReady, run, sizeof run), 0u) << "an empty FIFO gives none";
  b.Tick(20);
  EXPECT_EQ(b.ReadRun(0, 5, kLsrDataReady, run, 3), 3u) << "no more than asked for";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run), 3), "ghi");
  EXPECT_TRUE(b.lsr() & kLsrDataReady) << "the one left stays ready";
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
