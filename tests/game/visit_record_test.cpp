// VARN.DAT's record and the day stamp.
#include "game/visit_record.h"

#include <gtest/gtest.h>

namespace varn {
namespace {

TEST(DayStamp, SumsYearMonthDay) {
  struct Case {
    Date date;
    std::uint32_t stamp;
  };
  const Case cases[] = {
      {{2026, 12, 21}, 2059}, {{2026, 11, 22}, 2059}, {{2026, 12, 22}, 2060}, {{2027, 1, 1}, 2029}};
  for (const Case& c : cases)
    EXPECT_EQ(DayStamp(c.date), c.stamp) << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

TEST(VisitRecord, EncodesLengthDirectoryAndFlags) {
  VisitRecord record;
  record.directory = "C:\\LORD\\";
  record.VisitedToday[0] = 1;
  record.VisitedToday[149] = 1;
  const std::string bytes = record.Encode();
  ASSERT_EQ(bytes.size(), 406u);
  EXPECT_EQ(bytes[0], 8);
  EXPECT_EQ(bytes.substr(1, 8), "C:\\LORD\\");
  EXPECT_EQ(bytes.substr(9, 247), std::string(247, '\0'));
  EXPECT_EQ(bytes[256], 1);
  EXPECT_EQ(bytes[405], 1);
  EXPECT_EQ(bytes.substr(257, 148), std::string(148, '\0'));
  const auto back = VisitRecord::Decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->directory, "C:\\LORD\\");
  EXPECT_TRUE(back->Visited(0));
  EXPECT_TRUE(back->Visited(149));
  EXPECT_FALSE(back->Visited(1));
}

TEST(VisitRecord, OnlyAOneCountsAndIndexesOutsideTheTableHaveNoFlag) {
  VisitRecord record;
  record.VisitedToday[3] = 2;
  record.VisitedToday[4] = 1;
  EXPECT_FALSE(record.Visited(3));
  EXPECT_TRUE(record.Visited(4));
  for (int index : {-1, 150, 32767, -32768}) {
    EXPECT_FALSE(VisitRecord::HasFlag(index)) << index;
    EXPECT_FALSE(record.Visited(index)) << index;
  }
}

TEST(VisitRecord, LongDirectoryIsCutTo255AndShortFileDoesNotDecode) {
  VisitRecord record;
  record.directory = std::string(300, 'x');
  const std::string bytes = record.Encode();
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 255);
  EXPECT_EQ(bytes.size(), 406u);
  EXPECT_FALSE(VisitRecord::Decode(bytes.substr(0, 405)));
}

}  // namespace
}  // namespace varn
