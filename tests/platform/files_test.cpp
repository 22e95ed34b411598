#include "platform/dos/files.h"
#include "platform/text/text_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varn {
namespace {

TEST(SplitDosPath, SeparatorsDrivesAndEmptyComponents) {
  struct Case {
    const char* path;
    bool absolute;
    const char* drive;
    std::vector<std::string> components;
  };
  const Case cases[] = {
      {"C:\\LORD\\PLAYER.DAT", true, "C:", {"LORD", "PLAYER.DAT"}},
      {"/srv/lord/", true, "", {"srv", "lord"}},
      {"lord\\\\node1.dat", false, "", {"lord", "node1.dat"}},
      {"C:\\LORD\\\\3rdparty.dat", true, "C:", {"LORD", "3rdparty.dat"}},
      {"mixed/dos\\path", false, "", {"mixed", "dos", "path"}},
      {"d:relative", false, "d:", {"relative"}},
      {"", false, "", {}},
      {"1:x", false, "", {"1:x"}},
  };
  for (const auto& c : cases) {
    const PathParts parts = SplitDosPath(c.path);
    EXPECT_EQ(parts.absolute, c.absolute) << c.path;
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.components, c.components) << c.path;
  }
}

TEST(UpCase, OnlyLettersAToZ) {
  EXPECT_EQ(UpCase("varn.cfg \x82\xe9 z{"), "VARN.CFG \x82\xe9 Z{");
  EXPECT_TRUE(EqualsIgnoreCase("Player.Dat", "PLAYER.DAT"));
  EXPECT_FALSE(EqualsIgnoreCase("PLAYER.DAT", "PLAYER.DA"));
  EXPECT_FALSE(EqualsIgnoreCase("\x82", "\x90")) << "accented letters are not folded";
}

}  // namespace
}  // namespace varn
