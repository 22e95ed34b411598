// The serial hardware's service rounds: the UARTs are looked at when something
// happened (a register access, the far end's input or hang-up, time passing),
// not on every machine call.
#include "platform/serial_hardware.h"

#include <gtest/gtest.h>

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
  constexpr int kCalls = 800;
  const long before = line.signalReads();
  for (int i = 0; i < kCalls; ++i) m.In(0x80);  // no device there: nothing happens
  const long quietReads = line.signalReads() - before;
  EXPECT_LE(quietReads, kCalls / SerialHardware::kQuietRounds + 2)
      << "one look a quiet period, not one a call";
  EXPECT_GE(quietReads, kCalls / SerialHardware::kQuietRounds - 2) << "but time still passes for the UART";

  m.In(0x3FF);  // a register access: the next round looks, and a quiet period starts
  m.In(0x80);
  line.Feed("k");  // the far end's input is an event: the next call takes it in
  m.In(0x80);
  EXPECT_TRUE(m.serial().uart(0).lsr() & kLsrDataReady);
  EXPECT_EQ(m.In(0x3F8), 'k');
}

}  // namespace
}  // namespace varn
