// The games' generator: the LCG step, the draw's scaling, and the time-of-day seed.
#include "game/random_draw.h"

#include <gtest/gtest.h>

namespace varn {
namespace {

TEST(RandomDraw, SequenceFromTheStartStateMatchesTheGenerator) {
  // Worked by hand from S' = S x 134775813 + 1 mod 2^32 and (S' x n) >> 32.
  struct Case {
    std::uint32_t n;
    std::int32_t draw;
    std::uint32_t state;
  };
  const Case cases[] = {{7, 1, 1u},          {6, 1, 134775814u},  {6, 6, 3698175007u},
                        {10, 3, 870078620u}, {7, 2, 1172187917u}, {100, 68, 2884733762u}};
  RandomGenerator random;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(random.RandomDraw(cases[i].n), cases[i].draw) << "draw " << i;
    EXPECT_EQ(random.State(), cases[i].state) << "state after draw " << i;
  }
}

TEST(RandomDraw, ReseedTakesHoursMinutesLowSecondsHundredthsHigh) {
  struct Case {
    TimeOfDay time;
    std::uint32_t seed;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0u},
      {{12, 34, 56, 78}, 944639010u},  // 0x384E0C22: 56:78 high, 12:34 low
      {{23, 59, 59, 99}, 996349755u},  // 0x3B63173B
  };
  for (const Case& c : cases) {
    RandomGenerator random;
    random.SetState(12345);
    random.Reseed(c.time);
    EXPECT_EQ(random.State(), c.seed) << c.time.hour << ":" << c.time.minute;
  }
  RandomGenerator random;
  random.Reseed({12, 34, 56, 78});
  EXPECT_EQ(random.RandomDraw(6), 5);
  EXPECT_EQ(random.RandomDraw(6), 5);
  EXPECT_EQ(random.RandomDraw(10), 6);
}

TEST(RandomDraw, StaysWithinOneToN) {
  RandomGenerator random;
  for (std::uint32_t n : {1u, 2u, 6u, 7u, 10u}) {
    for (int i = 0; i < 2000; ++i) {
      const int d = random.RandomDraw(n);
      ASSERT_GE(d, 1) << "n " << n;
      ASSERT_LE(d, static_cast<int>(n)) << "n " << n;
    }
  }
}

}  // namespace
}  // namespace varn
