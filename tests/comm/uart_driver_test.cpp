// The built-in UART driver at register level against the UART and 8259A
// models: open and close, the divisor, the rings, the handler.
#include "comm/uart_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/devices/line.h"
#include "platform/devices/serial_hardware.h"
#include "platform/machine/machine.h"
#include "support/test_machine.h"

namespace varn {
namespace {

struct UartDriverFixture : ::testing::Test {
  test::TestMachine tm;
  Machine& m = *tm;
  BufferLine line;
  UartDriver driver{m};
  void SetUp() override {
    m.AttachCallerLine(&line);
    driver.SetPortTable(kStandardPortTable);
  }
  Uart& Com(int p) { return m.serial().uart(p - 1); }
  // Machine calls, each one a character time with the flag on.
  void Run(int calls) {
    for (int i = 0; i < calls; ++i) {
      tm.clock->Advance(1);
      m.In(0x80);
    }
  }
};

TEST_F(UartDriverFixture, OpenWritesTheRegistersAndTakesTheLine) {
  m.Out(0x21, 0xFF);
  m.Out(0x3F9, 0x00);
  ASSERT_TRUE(driver.UartOpen(1, 2048, 2048));
  EXPECT_EQ(Com(1).ier(), UartDriver::kOpenIer);
  EXPECT_EQ(Com(1).mcr(), 0x0B);
  EXPECT_EQ(m.In(0x21), 0xEF) << "IRQ 4 unmasked, nothing else";
  EXPECT_TRUE(m.vectors().Get(0x0C));
  EXPECT_TRUE(line.dtr());
  EXPECT_FALSE(driver.UartOpen(1, 2048, 2048)) << "already open";
  EXPECT_FALSE(driver.UartOpen(0, 2048, 2048));
  EXPECT_FALSE(driver.UartOpen(5, 2048, 2048));
  EXPECT_EQ(driver.RingState(1), kInputEmpty | kOutputEmpty);

  // A control file's PORTn line can name any IRQ; past 15 there is no vector.
  PortTable table = kStandardPortTable;
  table.irq[1] = 16;
  driver.SetPortTable(table);
  EXPECT_FALSE(driver.UartOpen(2, 2048, 2048));
  EXPECT_FALSE(driver.port(2).open);
}

TEST_F(UartDriverFixture, SetLineDivisorsAndLineControl) {
  ASSERT_TRUE(driver.UartOpen(1, 2048, 2048));
  struct Case {
    std::int32_t bps;
    std::uint16_t divisor;
    std::int32_t lineSpeed;  // what the line is told: the UART clock over the divisor
  };
  const Case cases[] = {{110, 384, 300},      {300, 384, 300},       {1200, 96, 1200},   {2400, 48, 2400},
                        {9600, 12, 9600},     {14400, 8, 14400},     {19200, 6, 19200},  {38400, 3, 38400},
                        {57600, 2, 57600},    {76800, 2, 57600},     {115200, 1, 115200}, {230400, 1, 115200},
                        {-5, 384, 300},       {0, 384, 300}};
  for (const Case& c : cases) {
    driver.UartSetLine(1, c.bps, 8, 'N', 1);
    EXPECT_EQ(Com(1).divisor(), c.divisor) << c.bps;
    EXPECT_EQ(Com(1).lcr(), 0x03) << c.bps;
    EXPECT_EQ(line.speed(), c.lineSpeed) << c.bps;
  }
  struct Lcr {
    int data;
    char parity;
    int stop;
    std::uint8_t value;
  };
  const Lcr lcrs[] = {{8, 'N', 1, 0x03}, {7, 'e', 1, 0x1A}, {5, 'O', 2, 0x0C}, {6, 'M', 1, 0x29},
                      {8, 'S', 2, 0x3F}, {9, 'X', 3, 0x03}, {4, 'n', 0, 0x03}};
  for (const Lcr& l : lcrs)
    EXPECT_EQ(UartDriver::LineControl(l.data, l.parity, l.stop), l.value) << l.data << l.parity << l.stop;
}

TEST_F(UartDriverFixture, FullInputRingDropsThe2049thAndKeepsOrder) {
  ASSERT_TRUE(driver.UartOpen(1, 2048, 2048));
  driver.UartSetLine(1, 115200, 8, 'N', 1);
  std::string sent;
  for (int i = 0; i < 2049; ++i) sent.push_back(static_cast<char>('A' + i % 26 + (i == 2048 ? 1 : 0)));
  line.Feed(sent);
  Run(2100);
  EXPECT_EQ(line.inputLeft(), 0u);
  EXPECT_EQ(driver.RingState(1) & (kInputFull | kInputOverrun | kInputEmpty), kInputFull | kInputOverrun);
  std::string got;
  while (!(driver.RingState(1) & kInputEmpty)) got.push_back(static_cast<char>(driver.UartReadByte(1)));
  EXPECT_EQ(got, sent.substr(0, 2048));
  EXPECT_EQ(driver.RingState(1) & (kInputFull | kInputOverrun), 0);
  EXPECT_EQ(driver.UartReadByte(1), 0) << "empty ring gives 0";
}

TEST_F(UartDriverFixture, QueuedBytesLeaveThroughTheTransmitterInterrupt) {
  ASSERT_TRUE(driver.UartOpen(1, 4, 4));
  driver.UartSetLine(1, 2400, 8, 'N', 1);
  // More than the ring holds: each queue waits for the handler to make room.
  for (char c : std::string("abcdefgh")) driver.UartQueueByte(1, static_cast<std::uint8_t>(c));
  Run(2);
  EXPECT_EQ(line.output(), "abcdefgh");
  EXPECT_EQ(driver.RingState(1) & (kOutputEmpty | kOutputFull), kOutputEmpty);
  EXPECT_EQ(Com(1).ier() & 0x02, 0) << "transmitter interrupt off once the ring is empty";
}

TEST_F(UartDriverFixture, PurgeEmptiesTheChosenRings) {
  ASSERT_TRUE(driver.UartOpen(1, 2048, 2048));
  driver.UartSetLine(1, 115200, 8, 'N', 1);
  line.Feed("abc");
  Run(5);
  m.Out(0x21, 0xFF);  // hold the handler off so output stays queued
  driver.UartQueueByte(1, 'x');
  EXPECT_EQ(driver.RingState(1) & (kInputEmpty | kOutputEmpty), 0);
  driver.UartPurge(1, 'o');
  EXPECT_EQ(driver.RingState(1) & (kInputEmpty | kOutputEmpty), kOutputEmpty);
  driver.UartPurge(1, 'I');
  EXPECT_EQ(driver.RingState(1), kInputEmpty | kOutputEmpty);
  EXPECT_EQ(driver.port(1).inputHead, 0);
  EXPECT_EQ(driver.port(1).outputHead, 0);
}

TEST_F(UartDriverFixture, Irq10OnTheSecondaryController) {
  m.serial().RemapUart(1, 0x2F8, 10);
  PortTable table = kStandardPortTable;
  table.irq[1] = 10;
  driver.SetPortTable(table);
  m.Out(0x21, 0xFF);
  m.Out(0xA1, 0xFF);
  ASSERT_TRUE(driver.UartOpen(2, 2048, 2048));
  EXPECT_TRUE(driver.secondaryController());
  EXPECT_TRUE(m.vectors().Get(0x72));
  EXPECT_EQ(m.In(0xA1), 0xFB) << "bit 2 of the secondary mask";
  EXPECT_EQ(m.In(0x21), 0xFB) << "bit 2 (cascade) of the primary mask";

  Pic8259& primary = m.serial().pics().primary();
  Pic8259& secondary = m.serial().pics().secondary();
  int p0 = primary.eoiCount(), s0 = secondary.eoiCount();
  driver.UartSetLine(2, 19200, 8, 'N', 1);
  EXPECT_EQ(primary.eoiCount(), p0 + 1);
  EXPECT_EQ(secondary.eoiCount(), s0 + 1);

  p0 = primary.eoiCount();
  s0 = secondary.eoiCount();
  line.Feed("k");
  Run(2);
  EXPECT_EQ(driver.UartReadByte(2), 'k');
  EXPECT_EQ(driver.handlerEntries(), 1);
  EXPECT_EQ(primary.eoiCount(), p0 + 1);
  EXPECT_EQ(secondary.eoiCount(), s0 + 1);
  EXPECT_EQ(primary.isr() | secondary.isr(), 0);

  driver.UartClose(2);
  EXPECT_EQ(m.In(0xA1), 0xFF);
  EXPECT_EQ(m.In(0x21) & 0x04, 0) << "the cascade line stays open";
}

TEST_F(UartDriverFixture, CloseLeavesModemLinesAndPutsBackIerMaskAndVector) {
  bool previousCalled = false;
  m.vectors().Set(0x0C, [&previousCalled](Registers&) { previousCalled = true; });
  m.Out(0x21, 0xB8);
  m.Out(0x3F9, 0x05);
  ASSERT_TRUE(driver.UartOpen(1, 2048, 2048));
  driver.UartSetLine(1, 38400, 8, 'N', 1);
  driver.UartClose(1);
  EXPECT_FALSE(driver.port(1).open);
  EXPECT_EQ(Com(1).mcr(), 0x0B) << "DTR and RTS stay on: the caller is not hung up";
  EXPECT_TRUE(line.dtr());
  EXPECT_EQ(Com(1).ier(), 0x05);
  EXPECT_EQ(m.In(0x21), 0xB8);
  Registers r;
  m.vectors().Get(0x0C)(r);
  EXPECT_TRUE(previousCalled) << "the vector found at open is back";
  EXPECT_TRUE(driver.port(1).InputRing.empty());
  EXPECT_TRUE(driver.UartOpen(1, 2048, 2048)) << "a closed port opens again";
}

TEST_F(UartDriverFixture, FifoLeftOnByAnEarlierProgramIsSwitchedOff) {
  m.Out(0x3FA, 0x01);  // FCR: FIFO on, so IIR reads C1h, C4h...
  ASSERT_TRUE(driver.UartOpen(1, 2048, 2048));
  driver.UartSetLine(1, 115200, 8, 'N', 1);
  m.Out(0x3FA, 0x01);  // UartSetLine does not touch the FCR
  line.Feed("ok");
  Run(4);
  EXPECT_FALSE(Com(1).fifoEnabled());
  EXPECT_EQ(driver.UartReadByte(1), 'o');
  EXPECT_EQ(driver.UartReadByte(1), 'k');
}

// Something at the port's addresses that claims an interrupt no UART has.
struct StuckDevice : IoDevice {
  std::uint8_t Read(std::uint16_t offset) override {
    ++reads;
    return offset == 2 ? 0x08 : 0x00;
  }
  void Write(std::uint16_t, std::uint8_t) override {}
  long reads = 0;
};

TEST_F(UartDriverFixture, UnknownIirValueDoesNotKeepTheHandlerLooping) {
  StuckDevice stuck;
  ASSERT_TRUE(driver.UartOpen(1, 2048, 2048));
  m.serial().bus().Map(0x3F8, 8, &stuck);
  const int eoi = m.serial().pics().primary().eoiCount();
  driver.UartInterruptHandler();
  EXPECT_LT(stuck.reads, 100);
  EXPECT_EQ(m.serial().pics().primary().eoiCount(), eoi + 1);
}

TEST_F(UartDriverFixture, QueueWaitEndsWhenTheCarrierGoes) {
  ASSERT_TRUE(driver.UartOpen(1, 2, 2));
  m.Out(0x21, 0xFF);  // the handler never runs
  driver.UartQueueByte(1, 'a');
  driver.UartQueueByte(1, 'b');
  ASSERT_TRUE(driver.RingState(1) & kOutputFull);
  line.signals().dcd = false;
  driver.UartQueueByte(1, 'c');  // would wait for ever with the carrier on
  EXPECT_EQ(driver.port(1).outputHead, 0) << "the byte is dropped";
}

// COM1 opened on the machine's line at 115200 with rings of ring bytes, and
// before bytes sent through it first, so that the output ring's head and tail
// stand there.
void OpenWithRingAt(test::TestMachine& tm, BufferLine& line, UartDriver& d, std::uint16_t ring, std::size_t before) {
  tm->AttachCallerLine(&line);
  d.SetPortTable(kStandardPortTable);
  ASSERT_TRUE(d.UartOpen(1, ring, ring));
  d.UartSetLine(1, 115200, 8, 'N', 1);
  for (std::size_t i = 0; i < before; ++i) d.UartQueueByte(1, '-');
  tm->In(0x80);
  ASSERT_EQ(line.TakeOutput(), std::string(before, '-'));
}

// A text queued in one call goes in at the ring's head wherever that is, as
// much as there is room for, and leaves in order.
TEST_F(UartDriverFixture, QueuedTextWrapsTheRingAndLeavesInOrder) {
  struct Case {
    std::uint16_t ring;
    std::size_t before;  // bytes sent first, so that the head starts there
    std::size_t length;
  };
  const Case cases[] = {{4, 0, 3},    {4, 0, 4},   {4, 3, 4},         {4, 2, 9},
                        {16, 15, 16}, {16, 1, 15}, {2048, 2000, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ring " + std::to_string(c.ring) + ", head at " + std::to_string(c.before) + ", " +
                 std::to_string(c.length) + " bytes");
    test::TestMachine tm2;
    BufferLine line2;
    UartDriver d{*tm2};
    ASSERT_NO_FATAL_FAILURE(OpenWithRingAt(tm2, line2, d, c.ring, c.before));
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26 + (i / 26) % 3));
    tm2->Out(0x21, 0xFF);  // the handler held off: the ring shows what one call queued
    const std::size_t first = d.UartQueueText(1, text);
    EXPECT_EQ(first, std::min<std::size_t>(c.ring, c.length));
    EXPECT_EQ((d.RingState(1) & kOutputFull) != 0, c.length >= c.ring);
    EXPECT_EQ(d.RingState(1) & kOutputEmpty, 0);
    tm2->Out(0x21, 0xEF);
    std::string_view rest = std::string_view(text).substr(first);
    while (!rest.empty()) {
      const std::size_t n = d.UartQueueText(1, rest);
      ASSERT_GT(n, 0u);
      rest.remove_prefix(n);
    }
    tm2->In(0x80);
    EXPECT_EQ(line2.TakeOutput(), text);
    EXPECT_EQ(d.RingState(1) & (kOutputEmpty | kOutputFull), kOutputEmpty);
  }
}

// A line that takes one byte a character time, as a real modem does: the
// handler hands over a byte only while the holding register is empty, so none
// is written over.
struct TrickleLine : BufferLine {
  int room = 0;
  bool CanSend() override { return room > 0; }
  void Send(std::uint8_t byte) override {
    --room;
    BufferLine::Send(byte);
  }
};

TEST(UartDriverTransmitter, ASlowLineNeverLosesAByteAndAFastOneTakesTheTextAtOneEntry) {
  struct Case {
    const char* name;
    int roomPerTick;  // 0: as much as is sent
    long maxEntries;  // handler entries for the whole text
  };
  const std::string text = "The Joust: 40 bytes to the slow modem!!!";
  const Case cases[] = {{"one byte a character time", 1, 1000}, {"a fast line", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestMachine tm;
    TrickleLine line;
    line.room = c.roomPerTick == 0 ? 1 << 20 : 0;
    tm->AttachCallerLine(&line);
    UartDriver d{*tm};
    d.SetPortTable(kStandardPortTable);
    ASSERT_TRUE(d.UartOpen(1, 2048, 2048));
    d.UartSetLine(1, 2400, 8, 'N', 1);
    ASSERT_EQ(d.UartQueueText(1, text), text.size());
    for (int i = 0; i < 400 && line.output().size() < text.size(); ++i) {
      if (c.roomPerTick) line.room = c.roomPerTick;
      tm.clock->Advance(5);
      tm->Out(0x80, 0);
    }
    EXPECT_EQ(line.output(), text);
    EXPECT_LE(d.handlerEntries(), c.maxEntries);
  }
}

// The UART's registers as the driver uses them, counted: how many bytes go to
// the transmit holding register for each transmitter interrupt the handler
// reads in the IIR.
struct TransmitterSpy : IoDevice {
  explicit TransmitterSpy(Uart& u) : uart(u) {}
  std::uint8_t Read(std::uint16_t offset) override {
    const std::uint8_t value = uart.Read(offset);
    if (offset == static_cast<std::uint16_t>(UartRegister::kInterruptId) && value == kIirThre) bursts.push_back(0);
    return value;
  }
  void Write(std::uint16_t offset, std::uint8_t value) override {
    if (offset == static_cast<std::uint16_t>(UartRegister::kData) && !(uart.lcr() & kLcrDlab) && !bursts.empty())
      ++bursts.back();
    uart.Write(offset, value);
  }
  std::size_t WriteRun(std::uint16_t offset, const std::uint8_t* data, std::size_t count) override {
    const std::size_t taken = uart.WriteRun(offset, data, count);
    if (offset == static_cast<std::uint16_t>(UartRegister::kData) && !(uart.lcr() & kLcrDlab) && !bursts.empty())
      bursts.back() += static_cast<int>(taken);
    return taken;
  }
  Uart& uart;
  std::vector<int> bursts;  // bytes written after each THR-empty identification
};

// A transmitter interrupt hands the UART all the ring holds while the holding
// register is empty again after each byte: the ring's contiguous runs (two when
// it wraps), and no further identification for the rest of them. A line that
// takes only some leaves the next byte held and the rest for later interrupts.
TEST(UartDriverTransmitter, EachInterruptHandsOverTheRingsRunsWhileTheLineTakesThem) {
  struct Case {
    const char* name;
    std::uint16_t ring;
    std::size_t before;  // bytes sent first, so that the ring's tail starts there
    std::size_t length;
    int room;  // what the line takes at the first interrupt (then everything)
    std::vector<int> bursts;  // bytes written after each THR-empty identification
  };
  const Case cases[] = {
      {"40 bytes, one run", 2048, 0, 40, 1 << 20, {40}},
      {"a whole ring, wrapped", 64, 40, 64, 1 << 20, {64}},
      {"a line with room for 10", 2048, 0, 40, 10, {11, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestMachine tm;
    TrickleLine line;
    line.room = 1 << 20;
    UartDriver d{*tm};
    ASSERT_NO_FATAL_FAILURE(OpenWithRingAt(tm, line, d, c.ring, c.before));
    TransmitterSpy spy(tm->serial().uart(0));
    tm->serial().bus().Map(0x3F8, Uart::kRegisterCount, &spy);
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    line.room = c.room;
    ASSERT_EQ(d.UartQueueText(1, text), text.size());
    line.room = 1 << 20;
    for (int i = 0; i < 8; ++i) {
      tm.clock->Advance(1);
      tm->In(0x80);
    }
    EXPECT_EQ(line.output(), text);
    EXPECT_EQ(spy.bursts, c.bursts);
    EXPECT_EQ(d.RingState(1) & kOutputEmpty, kOutputEmpty);
    tm->serial().bus().Unmap(&spy);
  }
}

// The receive conditions the handler identifies in the IIR, counted.
struct ReceiverSpy : IoDevice {
  explicit ReceiverSpy(Uart& u) : uart(u) {}
  std::uint8_t Read(std::uint16_t offset) override {
    const std::uint8_t value = uart.Read(offset);
    if (offset == static_cast<std::uint16_t>(UartRegister::kInterruptId) && value == kIirReceivedData) ++conditions;
    return value;
  }
  void Write(std::uint16_t offset, std::uint8_t value) override { uart.Write(offset, value); }
  std::size_t ReadRun(std::uint16_t offset, std::uint16_t statusOffset, std::uint8_t readyMask, std::uint8_t* out,
                      std::size_t count) override {
    return uart.ReadRun(offset, statusOffset, readyMask, out, count);
  }
  Uart& uart;
  long conditions = 0;
};

// A received-data interrupt takes every byte the UART holds, each into the
// ring by the ring rule: a burst from the line costs one condition a FIFO's
// worth, not one a byte, whether the clock or the calls bring it.
TEST_F(UartDriverFixture, EachReceiveConditionTakesTheWholeFifo) {
  ASSERT_TRUE(driver.UartOpen(1, 2048, 2048));
  driver.UartSetLine(1, 115200, 8, 'N', 1);
  ReceiverSpy spy(Com(1));
  m.serial().bus().Map(0x3F8, Uart::kRegisterCount, &spy);
  struct Case {
    const char* what;
    int msPerCall;
  };
  for (const Case c : {Case{"a clock that stands still", 0}, Case{"11.5 characters a millisecond", 1}}) {
    std::string sent;
    for (int i = 0; i < 320; ++i) sent.push_back(static_cast<char>(i * 7));
    spy.conditions = 0;
    line.Feed(sent);
    for (int i = 0; i < 5000 && line.inputLeft() > 0; ++i) {
      tm.clock->Advance(c.msPerCall);
      m.In(0x80);
    }
    Run(200);
    std::string got;
    while (!(driver.RingState(1) & kInputEmpty)) got.push_back(static_cast<char>(driver.UartReadByte(1)));
    EXPECT_EQ(got, sent) << c.what;
    EXPECT_LE(spy.conditions, 320 / 16 + 2) << c.what;
  }
  m.serial().bus().Unmap(&spy);
}

// Clear-to-send off holds the transmitter with bytes queued (no interrupt
// storm meanwhile); its return, a modem status interrupt, starts it again.
TEST_F(UartDriverFixture, ClearToSendHoldsTheTransmitterUntilItComesBack) {
  ASSERT_TRUE(driver.UartOpen(1, 2048, 2048));
  driver.UartSetLine(1, 38400, 8, 'N', 1);
  line.signals().cts = false;
  Run(2);
  ASSERT_EQ(driver.UartQueueText(1, "held"), 4u);
  Run(50);
  EXPECT_EQ(line.output(), "") << "nothing goes while CTS is off";
  EXPECT_LT(driver.handlerEntries(), 10) << "and the handler is not called again and again";
  line.signals().cts = true;
  Run(3);
  EXPECT_EQ(line.output(), "held");
  EXPECT_EQ(Com(1).ier() & kIerThre, 0) << "transmitter interrupt off once the ring is empty";
}

// Where nothing answers (a base no card sits at) the open is refused and says
// so; a card the software PC places at the control file's base and IRQ opens
// and carries bytes on that IRQ's vector.
TEST_F(UartDriverFixture, OpenWhereNoUartAnswersAndWhereOneIsPlaced) {
  struct Case {
    std::uint16_t base;
    std::uint8_t irq;
    bool place;
    bool placed;  // what PlaceCallerUart answers
    bool opens;
    const char* failure;
  };
  const Case cases[] = {
      {0x3E0, 5, false, false, false,
       "COM1 (base 3E0h, IRQ 5): cannot be opened: no UART answers at that address"},
      {0x3E0, 5, true, true, true, ""},
      {0x2A0, 11, true, true, true, ""},
      {0x0020, 5, true, false, false,
       "COM1 (base 20h, IRQ 5): cannot be opened: no UART answers at that address"},
      {0x3F8, 16, true, false, false,
       "COM1 (base 3F8h, IRQ 16): cannot be opened: IRQ 16 has no interrupt vector (IRQs are 0 to 15)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " " + std::to_string(c.irq) + (c.place ? " placed" : ""));
    test::TestMachine tm2;
    BufferLine line2;
    tm2->AttachCallerLine(&line2);
    if (c.place) {
      EXPECT_EQ(tm2->serial().PlaceCallerUart(1, c.base, c.irq), c.placed);
    }
    UartDriver d{*tm2};
    PortTable table = kStandardPortTable;
    table.base[0] = c.base;
    table.irq[0] = c.irq;
    d.SetPortTable(table);
    const std::uint8_t masks[2] = {tm2->In(0x21), tm2->In(0xA1)};
    EXPECT_EQ(d.UartOpen(1, 2048, 2048), c.opens);
    EXPECT_EQ(d.OpenFailureText(1), c.failure);
    if (!c.opens) {
      EXPECT_EQ(tm2->In(0x21), masks[0]) << "no line unmasked";
      EXPECT_EQ(tm2->In(0xA1), masks[1]);
      continue;
    }
    d.UartSetLine(1, 115200, 8, 'N', 1);
    line2.Feed("k");
    for (int i = 0; i < 4; ++i) {
      tm2.clock->Advance(1);
      tm2->In(0x80);
    }
    EXPECT_EQ(d.UartReadByte(1), 'k');
    EXPECT_EQ(d.handlerEntries(), 1) << "on IRQ " << int(c.irq) << "'s vector";
  }
  EXPECT_EQ(UartDriver(m).OpenFailureText(0), "COM0: no such port (the port number must be 1 to 4)");
}

}  // namespace
}  // namespace varn
