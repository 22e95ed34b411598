// The start of every program: which --options it takes.
#include "platform/host/program_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/test_machine.h"

namespace varn::host {
namespace {

// An option the host side reads but the start refuses would end every run
// that uses it with "unknown option": each name the sources ask for must be
// in the list the start checks against.
TEST(ProgramStart, EveryHostOptionTheDoorReadsIsAccepted) {
  const std::regex asked(R"re(FindHostOption\([^,]+,\s*"([a-z0-9-]+)"\))re");
  std::set<std::string> names;
  for (const char* dir : {"/src", "/apps"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VARN_SOURCE_DIR) + dir)) {
      if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
      const std::string text = test::ReadFileBytes(entry.path());
      for (std::sregex_iterator m(text.begin(), text.end(), asked), end; m != end; ++m) names.insert((*m)[1]);
    }
  }
  EXPECT_TRUE(names.count("line")) << "the search found nothing: has FindHostOption been renamed?";
  for (const std::string& name : names)
    EXPECT_NE(std::find(kDoorHostOptions.begin(), kDoorHostOptions.end(), name), kDoorHostOptions.end())
        << "--" << name << " is read but not accepted at the start";
}

}  // namespace
}  // namespace varn::host
