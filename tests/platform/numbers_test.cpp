#include "platform/text/numbers.h"

#include <gtest/gtest.h>

namespace varn {
namespace {

TEST(ParseNumber, StrictRule) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {" -12", -12}, {"$1f", 31}, {"$1F", 31}, {"12 ", 0},   {"", 0},      {"+", 0},
      {"+7", 7},     {"$", 0},    {"12a", 0},  {"  300", 300}, {"-$10", -16}, {"2147483647", 2147483647},
      {"2147483648", 0}, {"-2147483648", INT32_MIN}, {"$FFFFFFFF", -1}, {"$100000000", 0}, {"\t5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumber, StoredInTheFieldsWidth) {
  EXPECT_EQ(LowByte(ParseNumber("300")), 44);
  EXPECT_EQ(LowByte(ParseNumber("-1")), 255);
  EXPECT_EQ(LowWord(ParseNumber("70000")), 4464);
  EXPECT_EQ(LowWord(ParseNumber("40000")), -25536);
  EXPECT_EQ(LowUWord(ParseNumber("$1FFFF")), 0xFFFF);
}

TEST(ParseLeadingNumber, LooserLineRule) {
  struct Case {
    const char* line;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"12", 12}, {"  12 rest of line", 12}, {"\t-3", -3}, {"$10", 16}, {"", std::nullopt},
      {"abc", std::nullopt}, {"12abc", 12}, {"60abc", 60}, {"-7x", -7}, {"x60", std::nullopt}, {"+", std::nullopt}, {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLeadingNumber(c.line), c.value) << '"' << c.line << '"';
}

TEST(NumberText, DecimalAndHex) {
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(9), "9");
  EXPECT_EQ(DecimalText(10), "10");
  EXPECT_EQ(DecimalText(47), "47");
  EXPECT_EQ(DecimalText(99), "99");
  EXPECT_EQ(DecimalText(100), "100");
  EXPECT_EQ(DecimalText(-1), "-1");
  EXPECT_EQ(DecimalText(-42), "-42");
  EXPECT_EQ(DecimalText(2147483648LL), "2147483648");
  EXPECT_EQ(HexText(0), "0");
  EXPECT_EQ(HexText(0x3F8), "3F8");
  EXPECT_EQ(HexText(0x1E, 2), "1E");
  EXPECT_EQ(HexText(7, 2), "07");
  EXPECT_EQ(HexText(0xABCDEF01u, 4), "ABCDEF01");
}

}  // namespace
}  // namespace varn
