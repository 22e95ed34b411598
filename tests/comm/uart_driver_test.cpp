// The built-in UART driver at register level against the UART and 8259A
// models: open and close, the divisor, the rings, the handler.
#include "comm/uart_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/line.h"
#include "platform/machine.h"
#include "platform/serial_hardware.h"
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
  };
  const Case cases[] = {{110, 384}, {300, 384}, {1200, 96}, {2400, 48},  {9600, 12},  {14400, 8}, {19200, 6},
                        {38400, 3}, {57600, 2}, {76800, 2}, {115200, 1}, {230400, 1}, {-5, 384},  {0, 384}};
  for (const Case& c : cases) {
    driver.UartSetLine(1, c.bps, 8, 'N', 1);
    EXPECT_EQ(Com(1).divisor(), c.divisor) << c.bps;
    EXPECT_EQ(Com(1).lcr(), 0x03) << c.bps;
    EXPECT_EQ(line.speed(), 115200 / c.divisor) << c.bps;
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

}  // namespace
}  // namespace varn
