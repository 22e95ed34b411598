// The serial hardware's event queue: the UARTs are served when their next event
// is due or the line's far end did something, not on every machine call.
#include "platform/serial_hardware.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/line.h"
#include "platform/machine.h"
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

// Time passes for the receiver with the program's calls into the machine, an
// eighth of a character each, while the clock stands still: a byte a character
// time, the next one waiting in the line until then.
TEST(SerialHardwareTest, TheNextByteIsDueACharacterTimeLaterInRounds) {
  test::TestMachine tm;
  Machine& m = *tm;
  BufferLine line;
  m.AttachCallerLine(&line);
  m.Out(0x3FB, kLcrDlab | kLcrEightDataBits);  // 9600 bps: divisor 12
  m.Out(0x3F8, 12);
  m.Out(0x3F9, 0);
  m.Out(0x3FB, kLcrEightDataBits);
  m.Out(0x3FC, kMcrDtr | kMcrRts | kMcrOut2);
  line.Feed("ab" + std::string(60, 'z'));
  const auto callsToNextByte = [&m] {
    int calls = 0;
    while (!(m.serial().uart(0).lsr() & kLsrDataReady) && calls < 100) {
      m.In(0x80);
      ++calls;
    }
    return calls;
  };
  EXPECT_LE(callsToNextByte(), 8);
  EXPECT_EQ(m.In(0x3F8), 'a');
  EXPECT_EQ(callsToNextByte(), 7) << "a character time is eight rounds, the read's own call one of them";
  EXPECT_EQ(m.In(0x3F8), 'b');
  // A second on the clock at 9600 bps, a FIFO's worth of character times have
  // piled up: the receiver looks when the rounds bring the next byte, and then
  // takes the overdue ones a round each, until the rounds' own time runs out.
  tm.clock->Advance(1000);
  EXPECT_EQ(callsToNextByte(), 7);
  EXPECT_EQ(m.In(0x3F8), 'z');
  int burst = 0, gap = 0;
  while ((gap = callsToNextByte()) == 1 && burst < 100) {
    EXPECT_EQ(m.In(0x3F8), 'z');
    ++burst;
  }
  EXPECT_GE(burst, Uart::kMaxBurstChars - 1);
  EXPECT_LE(burst, 2 * Uart::kMaxBurstChars) << "no more than the pile-up and the rounds' own time";
  EXPECT_GT(gap, 1);
  EXPECT_LE(gap, 7);
  while (line.inputLeft() > 0 || (m.serial().uart(0).lsr() & kLsrDataReady)) {
    if (m.serial().uart(0).lsr() & kLsrDataReady) m.In(0x3F8);
    m.In(0x80);
  }
  EXPECT_EQ(line.inputLeft(), 0u);
}

}  // namespace
}  // namespace varn
