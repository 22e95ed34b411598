// The serial hardware's event queue: the UARTs are served when their next event
// is due or the line's far end did something, not on every machine call.
#include "platform/devices/serial_hardware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/devices/line.h"
#include "platform/machine/machine.h"
#include "support/test_machine.h"

namespace varn {
namespace {

TEST(SerialHardwareTest, TheLineIsLookedAtOnEventsNotOnEveryMachineCall) {
  test::TestMachine tm;
  Machine& m = *tm;
  BufferLine line;
  m.AttachCallerLine(&line);
  // COM1 driven: DTR and OUT2 on, every interrupt enabled, as a driver leaves it.
  m.Out(0x3FC, kMcrDtr | kMcrRts | kMcrOut2);
  m.Out(0x3F9, 0x0F);
  m.In(0x3FE);
  m.In(0x3FA);
  constexpr int kCalls = 800;
  long before = line.signalReads();
  for (int i = 0; i < kCalls; ++i) m.In(0x80);  // no device there: nothing happens
  EXPECT_LE(line.signalReads() - before, 1) << "no look at the modem while nothing happens";
  before = line.signalReads();
  for (int i = 0; i < kCalls; ++i) m.In(0x3FF);  // register accesses change nothing at the modem either
  EXPECT_LE(line.signalReads() - before, 1);

  line.Feed("k");  // the far end's input is an event: the next call takes it in
  m.In(0x80);
  EXPECT_TRUE(m.serial().uart(0).lsr() & kLsrDataReady);
  EXPECT_EQ(m.In(0x3F8), 'k');

  line.signals().dcd = false;  // so is a change of its signals: sampled at the next call
  m.In(0x80);
  EXPECT_EQ(m.serial().uart(0).msr() & (kMsrDeltaDcd | kMsrDcd), kMsrDeltaDcd);
  EXPECT_EQ(m.In(0x3FA), kIirModemStatus);
  m.In(0x3FE);
}

// An MSR read samples the modem's signals; on a line whose signals change
// only with events, a sample since the last event is still good, and a
// driver's carrier test on every pass costs no look at the line. A line that
// asks its device (a serial port's modem lines) is sampled at every read.
TEST(SerialHardwareTest, AnMsrReadSamplesALineWhoseSignalsComeWithEventsOnlyAfterOne) {
  struct EventLine : BufferLine {
    bool SignalsChangeOnEvents() const override { return true; }
  };
  struct Case {
    bool onEvents;
    long readsFor100;
  };
  for (const Case c : {Case{true, 0}, Case{false, 100}}) {
    test::TestMachine tm;
    Machine& m = *tm;
    EventLine eventLine;
    BufferLine plainLine;
    BufferLine& line = c.onEvents ? eventLine : plainLine;
    m.AttachCallerLine(&line);
    m.Out(0x3FC, kMcrDtr | kMcrRts | kMcrOut2);
    m.In(0x3FE);
    long before = line.signalReads();
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(m.In(0x3FE) & kMsrDcd);
    EXPECT_EQ(line.signalReads() - before, c.readsFor100) << c.onEvents;
    // An event, with the flag off (no service round): the next read samples.
    m.DisableInterrupts();
    line.signals().dcd = false;
    EXPECT_EQ(m.In(0x3FE) & (kMsrDcd | kMsrDeltaDcd), kMsrDeltaDcd) << c.onEvents;
    EXPECT_EQ(m.In(0x3FE) & (kMsrDcd | kMsrDeltaDcd), 0) << c.onEvents;
    m.EnableInterrupts();
  }
}

// Time passes for the receiver with the program's calls into the machine, an
// eighth of a character each, while the clock stands still: no byte before
// its character time, and while the far end goes on sending the receiver
// looks once a FIFO's worth, so the bytes come in runs; none lost, in order.
TEST(SerialHardwareTest, BytesComeNoEarlierThanTheirCharacterTimesInRunsOfAFifo) {
  test::TestMachine tm;
  Machine& m = *tm;
  BufferLine line;
  m.AttachCallerLine(&line);
  m.Out(0x3FB, kLcrDlab | kLcrEightDataBits);  // 9600 bps: divisor 12
  m.Out(0x3F8, 12);
  m.Out(0x3F9, 0);
  m.Out(0x3FB, kLcrEightDataBits);
  m.Out(0x3FC, kMcrDtr | kMcrRts | kMcrOut2);
  std::string sent;
  for (int i = 0; i < 200; ++i) sent.push_back(static_cast<char>(i));
  line.Feed(sent);
  const Uart& com1 = m.serial().uart(0);
  // The program's calls, a byte read on each call that finds one ready.
  std::string got;
  long calls = 0;
  std::size_t longestRun = 0, run = 0;
  const auto callsUntil = [&](std::size_t bytes) {
    while (got.size() < bytes && calls < 100000) {
      ++calls;
      if (com1.lsr() & kLsrDataReady) {
        got.push_back(static_cast<char>(m.In(0x3F8)));
        longestRun = std::max(longestRun, ++run);
      } else {
        m.In(0x80);
        run = 0;
      }
      // Byte n is due n character times (8 n rounds) after DTR went on.
      ASSERT_LE(8 * static_cast<long>(got.size()), calls + 8) << "a byte before its character time";
    }
  };
  callsUntil(1);
  EXPECT_LE(calls, 9) << "the first byte at its character time, read at the call after";
  callsUntil(100);
  EXPECT_GE(longestRun, kUartReceiveFifo - 2) << "the receiver took a run, not a byte a look";
  EXPECT_LE(calls, 8 * 100 + 8 * static_cast<long>(kUartReceiveFifo)) << "no more than a FIFO's worth late";

  // A second on the clock at 9600 bps: 960 character times have passed, the
  // FIFO fills at the next look and the rest waits in the line.
  tm.clock->Advance(1000);
  while (com1.ReceivedCount() < kUartReceiveFifo && calls < 100000) {
    m.In(0x80);
    ++calls;
  }
  EXPECT_EQ(com1.ReceivedCount(), kUartReceiveFifo);
  EXPECT_EQ(line.inputLeft(), sent.size() - got.size() - kUartReceiveFifo);
  while (line.inputLeft() > 0 || (com1.lsr() & kLsrDataReady)) {
    if (com1.lsr() & kLsrDataReady) got.push_back(static_cast<char>(m.In(0x3F8)));
    m.In(0x80);
  }
  EXPECT_EQ(got, sent) << "every byte, in order";
}

}  // namespace
}  // namespace varn
