// The local logon: the box and prompt on the local console, typed names, the
// sysop's names for a blank answer, the node from the first argument and the
// fixed values of a local run.
#include <gtest/gtest.h>

#include "door/startup/local_logon.h"
#include "door/startup_fixture.h"

namespace varn::test {
namespace {

struct LogonCase {
  const char* label;
  std::vector<std::string> args;
  std::string keys;
  std::string first;
  std::string last;
  bool askedLast;
};

TEST(StartupLocalLogon, TypedNames) {
  const LogonCase cases[] = {
      {"first and last", {"1"}, "john smith\r", "JOHN", "SMITH", false},
      {"blank gives the sysop", {"1"}, "\r", "WANDA MAE", "SYSOP", false},
      {"one word asks again", {"1"}, "john\rdoe\r", "JOHN", "DOE", true},
      {"trailing space asks again", {"1"}, "john \rdoe\r", "JOHN", "DOE", true},
      {"second answer unsplit", {"1"}, "john\rvan der berg\r", "JOHN", "VAN DER BERG", true},
      {"second answer blank", {"1"}, "john\r\r", "JOHN", "", true},
      {"leading space", {"1"}, " smith\r", "", "SMITH", false},
      {"three words", {"1"}, "mary ann smith\r", "MARY", "ANNSMITH", false},
      {"edited with backspace", {"1"}, "jom\bhn q\r", "JOHN", "Q", false},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.Args(c.args);
    w.config.SysopFirstName = "Wanda Mae";
    w.config.SysopLastName = "Sysop";
    w.machine().keyboard().Push(c.keys);
    ASSERT_FALSE(w.Load()) << c.label;
    EXPECT_EQ(w.caller.FirstName, c.first) << c.label;
    EXPECT_EQ(w.caller.LastName, c.last) << c.label;
    EXPECT_EQ(w.ConsoleShows("Please enter your last name:"), c.askedLast) << c.label;
    EXPECT_FALSE(w.machine().keyboard().KeyWaiting()) << c.label << ": every typed key was taken";
    EXPECT_TRUE(w.caller.LocalMode);
    EXPECT_EQ(w.caller.GraphicsLevel, 3);
    EXPECT_EQ(w.caller.TimeLeft, 120);
    EXPECT_EQ(w.caller.SecurityLevel, 255);
  }
}

TEST(StartupLocalLogon, TheScreen) {
  StartupWorld w;
  w.machine().keyboard().Push("jo\rx\r");
  ASSERT_FALSE(w.Load());
  const std::string top = "\xDA" + std::string(31, '\xC4') + "\xBF";
  const std::string middle = "\xB3" + std::string(10, ' ') + "Local Logon" + std::string(10, ' ') + "\xB3";
  const std::string bottom = "\xC0" + std::string(31, '\xC4') + "\xD9";
  EXPECT_EQ(LocalLogonBoxTop(), top);
  EXPECT_EQ(LocalLogonBoxMiddle(), middle);
  EXPECT_EQ(LocalLogonBoxBottom(), bottom);
  EXPECT_EQ(top.size(), 33u);
  EXPECT_EQ(middle.size(), 33u);
  // The console from the top: an empty row, the box, an empty row, the prompt,
  // the typed line after ">", the second question and its answer.
  Console& console = w.machine().console();
  auto row = [&](int r) {
    std::string text = console.RowText(r);
    return text.erase(text.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), top);
  EXPECT_EQ(row(3), middle);
  EXPECT_EQ(row(4), bottom);
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(row(6), "Please enter your name below (or leave blank for Local Sysop):");
  EXPECT_EQ(row(7), ">jo");
  EXPECT_EQ(row(8), "Please enter your last name:");
  EXPECT_EQ(row(9), ">x");
  EXPECT_EQ(console.WhereY(), 10);
}

TEST(StartupLocalLogon, NodeFromTheFirstArgument) {
  const struct {
    std::vector<std::string> args;
    std::uint8_t nodeBefore;
    std::uint8_t node;
  } cases[] = {
      {{"3"}, 1, 3},  {{}, 5, 5},    {{"0"}, 5, 5},        {{"/N4"}, 1, 4},
      {{"-2"}, 6, 6}, {{"x"}, 6, 6}, {{"2", "/N7"}, 1, 2},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.Args(c.args);
    w.Write("node.dat", "");
    ASSERT_FALSE(w.Control("node.dat"));  // /N sets the node first
    if (c.args.empty() || c.args[0][0] != '/') w.config.Node = c.nodeBefore;
    w.machine().keyboard().Push("\r");
    ASSERT_FALSE(w.Load());
    EXPECT_EQ(w.config.Node, c.node) << ::testing::PrintToString(c.args);
  }
}

TEST(StartupLocalLogon, MaxTimeLowersTheLocalHours) {
  StartupWorld w;
  w.Write("node1.dat", DosLines({"MAXTIME 60", "SYSOPFIRST ada", "SYSOPLAST  lovelace"}));
  ASSERT_FALSE(w.Control("node1.dat"));
  w.machine().keyboard().Push("\r");
  ASSERT_FALSE(w.Load());
  EXPECT_EQ(w.caller.TimeLeft, 60);
  EXPECT_EQ(w.caller.FirstName, "ADA");
  EXPECT_EQ(w.caller.LastName, "LOVELACE");
  EXPECT_TRUE(w.ConsoleShows("Please enter your name below (or leave blank for ada lovelace):"));
}

TEST(StartupLocalLogon, LongestTypedName) {
  StartupWorld w;
  w.machine().keyboard().Push(std::string(200, 'a') + " b\rlee\r");
  ASSERT_FALSE(w.Load());
  EXPECT_EQ(w.caller.FirstName, std::string(126, 'A')) << "the line input's limit";
  EXPECT_EQ(w.caller.LastName, "LEE") << "\" b\" was beyond the limit, so the last name was asked for";
  EXPECT_FALSE(w.machine().keyboard().KeyWaiting());
}

}  // namespace
}  // namespace varn::test
