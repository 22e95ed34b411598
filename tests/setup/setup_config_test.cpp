#include "setup/setup_config.h"

#include <gtest/gtest.h>

#include <string>

namespace varn {
namespace {

TEST(SetupConfigFormat, Reading) {
  const std::string long300(300, 'q');
  struct Case {
    const char* name;
    std::string contents;
    SetupConfig expected;
  } cases[] = {
      {"four lines",
       "The Pit\r\nJoe Sysop\r\nC:\\LORD\r\nC:\\DOORS\\VARN\r\n",
       {"The Pit", "Joe Sysop", "C:\\LORD", "C:\\DOORS\\VARN"}},
      {"two lines", "The Pit\r\nJoe Sysop\r\n", {"The Pit", "Joe Sysop", "", ""}},
      {"empty file", "", {"", "", "", ""}},
      {"no last line end", "a\r\nb\r\nc\r\nd", {"a", "b", "c", "d"}},
      {"lines after the fourth ignored", "a\r\nb\r\nc\r\nd\r\ne\r\n", {"a", "b", "c", "d"}},
      {"300 characters cut to 255", long300 + "\r\nb\r\n", {long300.substr(0, 255), "b", "", ""}},
      {"ctrl-z ends the file", "a\r\nb\x1a\r\nc\r\n", {"a", "b", "", ""}},
      {"empty values kept in place", "\r\nJoe\r\n\r\n/doors/varn\r\n", {"", "Joe", "", "/doors/varn"}},
      {"no trimming, codes kept",
       "  |0CRed BBS  \r\nx\r\nC:\\LORD\\\r\ny\r\n",
       {"  |0CRed BBS  ", "x", "C:\\LORD\\", "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSetupConfig(c.contents), c.expected) << c.name;
}

TEST(SetupConfigFormat, WritingIsFourCrLfLinesAndReadsBack) {
  const SetupConfig config{"The |0CPit", "", "C:\\LORD\\", std::string(255, 'd')};
  const std::string text = SetupConfigText(config);
  EXPECT_EQ(text, "The |0CPit\r\n\r\nC:\\LORD\\\r\n" + std::string(255, 'd') + "\r\n");
  EXPECT_EQ(ParseSetupConfig(text), config);
}

}  // namespace
}  // namespace varn
