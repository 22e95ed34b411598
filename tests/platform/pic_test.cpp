// The two 8259A controllers as the machine delivers their requests: masks,
// the interrupt flag, end of interrupt, the cascade.
#include "platform/devices/pic.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/serial_hardware.h"
#include "platform/machine/machine.h"
#include "support/test_machine.h"

namespace varn {
namespace {

struct PicFixture : ::testing::Test {
  test::TestMachine tm;
  Machine& m = *tm;
  std::vector<std::uint8_t> delivered;
  std::vector<bool> flagInHandler;

  void Hook(std::uint8_t vector, bool eoi) {
    m.vectors().Set(vector, [this, vector, eoi](Registers&) {
      delivered.push_back(vector);
      flagInHandler.push_back(m.InterruptsEnabled());
      if (eoi) {
        if (vector >= 0x70) m.Out(0xA0, 0x20);
        m.Out(0x20, 0x20);
      }
    });
  }
  void Raise(int irq) { m.serial().pics().Irq(irq).Set(true); }
  void Lower(int irq) { m.serial().pics().Irq(irq).Set(false); }
};

TEST_F(PicFixture, MaskedLineWaitsUntilUnmasked) {
  Hook(0x0C, true);
  m.Out(0x21, 0xFF);
  Raise(4);
  m.In(0x80);
  EXPECT_TRUE(delivered.empty());
  m.Out(0x21, 0xEF);  // the request was latched while masked
  m.In(0x80);
  ASSERT_EQ(delivered, std::vector<std::uint8_t>{0x0C});
  EXPECT_FALSE(flagInHandler[0]) << "a hardware handler runs with the flag off";
  EXPECT_TRUE(m.InterruptsEnabled()) << "IRET puts the flag back";
}

TEST_F(PicFixture, FlagOffHoldsDeliveryUntilSti) {
  Hook(0x0B, true);
  m.Out(0x21, 0x00);
  m.DisableInterrupts();
  Raise(3);
  m.In(0x80);
  m.Out(0x80, 0);
  EXPECT_TRUE(delivered.empty());
  m.EnableInterrupts();
  EXPECT_EQ(delivered, std::vector<std::uint8_t>{0x0B});
}

TEST_F(PicFixture, WithoutEoiTheSameLevelIsBlocked) {
  Hook(0x0C, false);
  m.Out(0x21, 0x00);
  Raise(4);
  m.In(0x80);
  Lower(4);
  Raise(4);  // a new edge while the first is still in service
  m.In(0x80);
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(m.In(0x20) & 0x10, 0x10) << "IRR holds the second request";
  m.Out(0x20, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(m.In(0x20), 0x10);
  m.Out(0x20, 0x20);  // EOI lets the held request through, at the next call
  EXPECT_EQ(delivered.size(), 1u);
  m.In(0x80);
  EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(PicFixture, LowerNumberedLineGoesFirst) {
  Hook(0x0B, true);
  Hook(0x0C, true);
  m.Out(0x21, 0x00);
  m.DisableInterrupts();
  Raise(4);
  Raise(3);
  m.EnableInterrupts();
  EXPECT_EQ(delivered, (std::vector<std::uint8_t>{0x0B, 0x0C}));
}

// A higher level (a lower number) interrupts a lower one in service; a
// non-specific EOI ends the highest in service only, and the next one the
// level below it.
TEST(PicTest, NonSpecificEoiEndsTheHighestLevelInServiceOnly) {
  Pic8259 pic(0x08, 0x00);
  pic.SetInput(3, true);
  ASSERT_EQ(pic.HighestRequest(), 3);
  pic.Acknowledge(3);
  pic.SetInput(5, true);
  EXPECT_EQ(pic.HighestRequest(), std::nullopt) << "a lower level waits for the one in service";
  pic.SetInput(1, true);
  ASSERT_EQ(pic.HighestRequest(), 1) << "a higher level goes before it";
  pic.Acknowledge(1);
  EXPECT_EQ(pic.isr(), 0x0A);
  pic.Write(0, 0x20);
  EXPECT_EQ(pic.isr(), 0x08) << "IR1 ends, IR3 is still in service";
  EXPECT_EQ(pic.HighestRequest(), std::nullopt);
  pic.Write(0, 0x20);
  EXPECT_EQ(pic.isr(), 0x00);
  EXPECT_EQ(pic.HighestRequest(), 5);
}

TEST_F(PicFixture, SecondaryLineNeedsBothMasksOpenAndEndsWithTwoEois) {
  Hook(0x72, true);
  m.Out(0x21, 0xFF);
  m.Out(0xA1, 0xFB);  // IRQ 10 open on the secondary, cascade closed on the primary
  Raise(10);
  m.In(0x80);
  EXPECT_TRUE(delivered.empty());
  m.Out(0x21, 0xFB);
  m.In(0x80);
  EXPECT_EQ(delivered, std::vector<std::uint8_t>{0x72});
  EXPECT_EQ(m.serial().pics().primary().isr(), 0);
  EXPECT_EQ(m.serial().pics().secondary().isr(), 0);
}

TEST_F(PicFixture, RequestWithdrawnBeforeAcknowledgeIsNotDelivered) {
  Hook(0x0C, true);
  m.Out(0x21, 0x00);
  m.DisableInterrupts();
  Raise(4);
  Lower(4);
  m.EnableInterrupts();
  EXPECT_TRUE(delivered.empty());
}

TEST_F(PicFixture, InitialisationSequenceSetsVectorBase) {
  Hook(0x50, true);
  m.Out(0x20, 0x11);  // ICW1: edge, cascade, ICW4 follows
  m.Out(0x21, 0x50);  // ICW2
  m.Out(0x21, 0x04);  // ICW3
  m.Out(0x21, 0x01);  // ICW4
  EXPECT_EQ(m.In(0x21), 0x00) << "initialisation clears the mask";
  Raise(0);
  m.In(0x80);
  EXPECT_EQ(delivered, std::vector<std::uint8_t>{0x50});
}

TEST(IoBusTest, UnmappedPortFloats) {
  test::TestMachine tm;
  EXPECT_EQ(tm->In(0x300), 0xFF);
}

}  // namespace
}  // namespace varn
