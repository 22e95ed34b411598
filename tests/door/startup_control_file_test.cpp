// The door settings: defaults, switches, the control-file keywords and the
// order in which the three apply.
#include <gtest/gtest.h>

#include "door/startup/door_config.h"
#include "door/startup_fixture.h"

namespace varn::test {
namespace {

constexpr BbsKind kDoorSys = BbsKind::kDoorSys;

TEST(StartupControlFile, EmptyFileLeavesEveryDefault) {
  StartupWorld w;
  w.Write("node1.dat", "");
  w.config.PortBase = {1, 2, 3, 4};  // the serial layer's table, whatever it holds
  w.config.PortIrq = {5, 6, 7, 8};
  w.config.MaxTime = 5;  // left over from before: the defaults replace it
  w.config.DropFilePath = "X\\";
  ASSERT_FALSE(w.Control("node1.dat"));

  DoorConfig expected;
  expected.PortBase = {1, 2, 3, 4};
  expected.PortIrq = {5, 6, 7, 8};
  const DoorConfig& c = w.config;
  EXPECT_EQ(c.BbsType, BbsKind::kLocal);
  EXPECT_EQ(c.SysopFirstName, kDefaultSysopFirstName);
  EXPECT_EQ(c.SysopLastName, kDefaultSysopLastName);
  EXPECT_EQ(c.BbsName, kDefaultBbsName);
  EXPECT_EQ(c.PauseCode, "@PAUSE@");
  EXPECT_EQ(c.MaxTime, 999);
  EXPECT_TRUE(c.LocalColor);
  EXPECT_EQ(c.StatusForeground, 7);
  EXPECT_EQ(c.StatusBackground, 1);
  EXPECT_TRUE(c.StatusLineOn);
  EXPECT_EQ(c.Driver, DriverKind::kUart);
  EXPECT_EQ(c.LockedBaud, 0);
  EXPECT_EQ(c.PortBase, expected.PortBase);
  EXPECT_EQ(c.PortIrq, expected.PortIrq);
  EXPECT_EQ(c.PortNumber, 0);
  EXPECT_EQ(c.Node, 1);
  EXPECT_EQ(c.DropFilePath, "");
  EXPECT_FALSE(c.GraphicsOneIsColor || c.LocalDisplayOff || c.LocalRip || c.NetworkTimeSlice);
  EXPECT_TRUE(w.ConsoleLines().empty()) << "nothing is said when all goes well";
}

TEST(StartupControlFile, EveryKeyword) {
  StartupWorld w;
  w.Fixture("control/node_every_keyword.dat", "node1.dat");
  ASSERT_FALSE(w.Control("node1.dat"));
  const DoorConfig& c = w.config;
  EXPECT_EQ(c.SysopFirstName, "Wanda Mae") << "rest of line, case kept, outer spaces cut";
  EXPECT_EQ(c.SysopLastName, "Sysop-Smith");
  EXPECT_EQ(c.BbsName, "The Training BBS");
  EXPECT_EQ(c.BbsType, kDoorSys);
  EXPECT_FALSE(c.StatusLineOn);
  EXPECT_EQ(c.Driver, DriverKind::kFossilAsLeft) << "DIGI, FOSSIL and XFOSSIL: the strongest";
  EXPECT_EQ(c.LockedBaud, 38400);
  EXPECT_EQ(c.PortBase, (std::array<std::uint16_t, 4>{0x3F8, 0x2F8, 0, 0x2E0})) << "PORT3 $3E8: $ is not hex";
  EXPECT_EQ(c.PortIrq, (std::array<std::uint8_t, 4>{5, 0, 7, 11})) << "PORT2 without a third word: IRQ 0";
  EXPECT_EQ(c.StatusForeground, 14);
  EXPECT_EQ(c.StatusBackground, 4);
  EXPECT_EQ(c.MaxTime, 60);
  EXPECT_FALSE(c.LocalColor);
  EXPECT_TRUE(c.GraphicsOneIsColor);
  EXPECT_EQ(c.PortNumber, 2);
  EXPECT_EQ(c.PauseCode, "[Pause]");
}

TEST(StartupControlFile, CommentsTabsCaseAndRepeats) {
  StartupWorld w;
  w.Fixture("control/node_comments_case_repeats.dat", "node1.dat");
  ASSERT_FALSE(w.Control("node1.dat"));
  const DoorConfig& c = w.config;
  EXPECT_EQ(c.BbsType, BbsKind::kPcb14)
      << "lower-case keyword and value; unknown word ignored";
  EXPECT_EQ(c.SysopFirstName, "john   ronald") << "inner spaces and case kept";
  EXPECT_TRUE(c.StatusLineOn) << "STATUS<tab>OFF is one unlisted word, so no error either";
  EXPECT_EQ(c.MaxTime, 300) << "the tab line is ignored; the last MAXTIME counts";
  EXPECT_EQ(c.PortNumber, 1);
  EXPECT_EQ(c.Driver, DriverKind::kFossil) << "FOSSIL only ever switches on";
  EXPECT_TRUE(c.LocalColor) << "MONO then COLOR";
  EXPECT_TRUE(c.GraphicsOneIsColor);
  EXPECT_EQ(c.StatusForeground, 15) << "$ hexadecimal in a value";
}

struct LineCase {
  const char* name;
  std::vector<std::string> lines;
  std::function<bool(const DoorConfig&)> holds;
};

TEST(StartupControlFile, SingleLines) {
  const std::string longName(100, 'a');
  const LineCase cases[] = {
      {"one-character comment", {";"}, [](const DoorConfig& c) { return static_cast<int>(c.BbsType) == 1; }},
      {"one character that is not ;", {"X"}, [](const DoorConfig& c) { return static_cast<int>(c.BbsType) == 1; }},
      {"; second character", {"B;BBSTYPE DOORSYS"}, [](const DoorConfig& c) { return static_cast<int>(c.BbsType) == 1; }},
      {"COLOR1 leaves LocalColor",
       {"MONO", "COLOR1"},
       [](const DoorConfig& c) { return !c.LocalColor && c.GraphicsOneIsColor; }},
      {"MAXTIME not a number", {"MAXTIME lots"}, [](const DoorConfig& c) { return c.MaxTime == 0; }},
      {"MAXTIME with a trailing word",
       {"MAXTIME 60 minutes"},
       [](const DoorConfig& c) { return c.MaxTime == 60; }},
      {"MAXTIME kept in 16 bits", {"MAXTIME 65537"}, [](const DoorConfig& c) { return c.MaxTime == 1; }},
      {"COMPORT kept in 8 bits", {"COMPORT 258"}, [](const DoorConfig& c) { return c.PortNumber == 2; }},
      {"negative LOCKBAUD", {"LOCKBAUD -1"}, [](const DoorConfig& c) { return c.LockedBaud == -1; }},
      {"STATUS on in lower case",
       {"STATUS OFF", "status on"},
       [](const DoorConfig& c) { return c.StatusLineOn; }},
      {"spaces before the keyword", {"   MONO"}, [](const DoorConfig& c) { return !c.LocalColor; }},
      {"PORT1 value cut after 80 characters",
       {"PORT1 " + std::string(79, '0') + "2F 3"},
       [](const DoorConfig& c) { return c.PortBase[0] == 2 && c.PortIrq[0] == 3; }},
      {"rest of line cut to 80",
       {"BBSNAME " + longName},
       [longName](const DoorConfig& c) { return c.BbsName == longName.substr(0, 80); }},
      {"keyword with no rest", {"SYSOPFIRST"}, [](const DoorConfig& c) { return c.SysopFirstName.empty(); }},
      {"PAUSECODE keeps case",
       {"PAUSECODE  <More>"},
       [](const DoorConfig& c) { return c.PauseCode == "<More>"; }},
      {"BBSTYPE every word",
       {"BBSTYPE 2AM"},
       [](const DoorConfig& c) { return c.BbsType == BbsKind::kTwoAm; }},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.Write("node1.dat", DosLines(c.lines));
    ASSERT_FALSE(w.Control("node1.dat")) << c.name;
    EXPECT_TRUE(c.holds(w.config)) << c.name;
  }
}

// The driver the keywords choose: the strongest of them, in any order; a word
// that only looks like one chooses nothing.
TEST(StartupControlFile, DriverChoice) {
  const std::pair<std::vector<std::string>, DriverKind> cases[] = {
      {{}, DriverKind::kUart},
      {{"DIGI"}, DriverKind::kDigi},
      {{"FOSSIL"}, DriverKind::kFossil},
      {{"XFOSSIL"}, DriverKind::kFossilAsLeft},
      {{"DIGI", "FOSSIL"}, DriverKind::kFossil},
      {{"FOSSIL", "DIGI"}, DriverKind::kFossil},
      {{"XFOSSIL", "FOSSIL"}, DriverKind::kFossilAsLeft},
      {{"FOSSIL", "XFOSSIL", "DIGI"}, DriverKind::kFossilAsLeft},
      {{"digi"}, DriverKind::kDigi},
      {{"FOSSILS", "DIGIBOARD", ";FOSSIL"}, DriverKind::kUart},
  };
  for (const auto& [lines, kind] : cases) {
    const std::string name = lines.empty() ? "(none)" : lines.front() + "..";
    StartupWorld w;
    w.Write("node1.dat", DosLines(lines));
    ASSERT_FALSE(w.Control("node1.dat")) << name;
    EXPECT_EQ(w.config.Driver, kind) << name;
  }
}

TEST(StartupControlFile, BbsTypeWords) {
  const std::pair<const char*, BbsKind> words[] = {
      {"LOCAL", BbsKind::kLocal},     {"QUICK", BbsKind::kQuick},       {"PCB12", BbsKind::kPcb12},
      {"WWIV", BbsKind::kWwiv},       {"PCB15", BbsKind::kPcb15},       {"RBBS", BbsKind::kRbbs},
      {"PHOENIX", BbsKind::kPhoenix}, {"DORINFO1", BbsKind::kDorinfo1}, {"PCB14", BbsKind::kPcb14},
      {"DOORSYS", BbsKind::kDoorSys}, {"SPITFIRE", BbsKind::kSpitfire}, {"2AM", BbsKind::kTwoAm},
      {"TRIBBS", BbsKind::kTribbs},
  };
  for (const auto& [word, kind] : words) {
    StartupWorld w;
    w.Write("node1.dat", DosLines({"BBSTYPE DOORSYS", std::string("BBSTYPE ") + word}));
    ASSERT_FALSE(w.Control("node1.dat")) << word;
    EXPECT_EQ(w.config.BbsType, kind) << word;
    EXPECT_EQ(BbsTypeWord(w.config.BbsType), word);
  }
  EXPECT_EQ(BbsTypeWord(static_cast<BbsKind>(0)), "");
  EXPECT_EQ(BbsTypeWord(static_cast<BbsKind>(2)), "");
}

TEST(StartupControlFile, StatusWithABadValueEndsTheRun) {
  for (const char* value : {"MAYBE", "", "ONN"}) {
    StartupWorld w;
    w.Write("node1.dat", DosLines({"BBSTYPE DOORSYS", std::string("STATUS ") + value, "COMPORT 3"}));
    const auto ended = w.Control("node1.dat");
    ExpectStartupError(w, ended, "Invalid parameter", value);
    EXPECT_EQ(w.config.PortNumber, 0) << value << ": nothing after the bad line is read";
    EXPECT_FALSE(w.ConsoleShows("STATUS MAYBE")) << "the offending line is not shown";
  }
  StartupWorld w;
  w.Fixture("control/node_status_invalid.dat", "node1.dat");
  ExpectStartupError(w, w.Control("node1.dat"), "Invalid parameter", "fixture");
}

struct SwitchCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> file;
  std::function<bool(const DoorConfig&)> holds;
};

TEST(StartupControlFile, SwitchesAndTheirOrder) {
  const auto type = [](BbsKind k) { return k; };
  const SwitchCase cases[] = {
      {"/B and /C",
       {"1", "/B19200", "/c3"},
       {},
       [](auto& c) { return c.LockedBaud == 19200 && c.PortNumber == 3; }},
      {"file's COMPORT and LOCKBAUD beat /C and /B",
       {"/C3", "/B2400"},
       {"COMPORT 1", "LOCKBAUD 9600"},
       [](auto& c) { return c.PortNumber == 1 && c.LockedBaud == 9600; }},
      {"/L beats BBSTYPE",
       {"/L"},
       {"BBSTYPE DOORSYS"},
       [&](auto& c) { return c.BbsType == type(BbsKind::kLocal); }},
      {"/F beats BBSTYPE",
       {"/F"},
       {"BBSTYPE DOORSYS"},
       [&](auto& c) { return c.BbsType == type(BbsKind::kNone); }},
      {"/h beats BBSTYPE",
       {"/h"},
       {"BBSTYPE DOORSYS"},
       [&](auto& c) { return c.BbsType == type(BbsKind::kNone); }},
      {"the later of /L and /F",
       {"/F", "/L"},
       {"BBSTYPE DOORSYS"},
       [&](auto& c) { return c.BbsType == type(BbsKind::kLocal); }},
      {"later switch wins", {"/N2", "/N7"}, {}, [](auto& c) { return c.Node == 7; }},
      {"/N kept in 8 bits", {"/N257"}, {}, [](auto& c) { return c.Node == 1; }},
      {"/N not a number", {"/Nx"}, {}, [](auto& c) { return c.Node == 0; }},
      {"node number as first argument", {"3"}, {}, [](auto& c) { return c.Node == 3; }},
      {"node 255 as first argument", {"255"}, {}, [](auto& c) { return c.Node == 255; }},
      {"/N beats the first argument", {"3", "/N7"}, {}, [](auto& c) { return c.Node == 7; }},
      {"/N0 beats the first argument", {"3", "/N0"}, {}, [](auto& c) { return c.Node == 0; }},
      {"first argument 0 is no node", {"0"}, {}, [](auto& c) { return c.Node == 1; }},
      {"first argument 256 is no node", {"256"}, {}, [](auto& c) { return c.Node == 1; }},
      {"first argument with text is no node", {"3x"}, {}, [](auto& c) { return c.Node == 1; }},
      {"first argument signed is no node", {"+3"}, {}, [](auto& c) { return c.Node == 1; }},
      {"only the first argument names the node", {"/V", "3"}, {}, [](auto& c) { return c.Node == 1; }},
      {"/P appends a backslash", {"/Pc:\\drop"}, {}, [](auto& c) { return c.DropFilePath == "C:\\DROP\\"; }},
      {"/P keeps its backslash",
       {"/PC:\\DROP\\"},
       {},
       [](auto& c) { return c.DropFilePath == "C:\\DROP\\"; }},
      {"/P empty", {"/P"}, {}, [](auto& c) { return c.DropFilePath == "\\"; }},
      {"/P of the longest text still ends in a backslash",
       {"/P" + std::string(300, 'd')},
       {},
       [](auto& c) { return c.DropFilePath == std::string(254, 'D') + "\\"; }},
      {"/R /V /W",
       {"/R", "/V", "/W"},
       {},
       [](auto& c) { return c.LocalRip && c.LocalDisplayOff && c.NetworkTimeSlice; }},
      {"lone / and unknown letters ignored",
       {"/", "/Z9", "/Q", "-L", "--host=x", "7"},
       {},
       [&](auto& c) { return c.BbsType == type(BbsKind::kLocal) && c.Node == 1 && c.DropFilePath.empty(); }},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.Args(c.args);
    w.Write("node1.dat", DosLines(c.file));
    ASSERT_FALSE(w.Control("node1.dat")) << c.name;
    EXPECT_TRUE(c.holds(w.config)) << c.name;
  }
}

TEST(StartupControlFile, SuffixNamesAnotherFile) {
  StartupWorld w;
  w.Write("lord/NODE1.DAT", DosLines({"COMPORT 1"}));
  w.Write("lord/NODE12.DAT", DosLines({"COMPORT 2"}));
  w.Args({"1", "/M2"});
  ASSERT_FALSE(w.Control("lord\\NODE1.DAT"));
  EXPECT_EQ(w.config.PortNumber, 2);

  w.Args({"1", "/M"});
  ASSERT_FALSE(w.Control("lord\\NODE1.DAT"));
  EXPECT_EQ(w.config.PortNumber, 1) << "an empty suffix names the file itself";
}

TEST(StartupControlFile, ControlFileNames) {
  const struct {
    const char* given;
    const char* suffix;
    const char* used;
  } cases[] = {
      {"C:\\LORD\\NODE1.DAT", "2", "C:\\LORD\\NODE12.DAT"},
      {"C:\\LORD\\NODE1.DAT", "", "C:\\LORD\\NODE1.DAT"},
      {"C:\\LORD\\NODE1.DAT", "XYZ", "C:\\LORD\\NODE1XY.DAT"},
      {"C:NODE1.DAT", "5", "C:NODE15.DAT"},
      {"node1", "3", "node13"},
      {"a.b.c", "", "a.b.c"},
      {"LONGBASENAME.DATA", "", "LONGBASE.DAT"},
      {"/home/bbs/lord.dir/node1.dat", "2", "/home/bbs/lord.dir/node12.dat"},
      {"/srv/lord\\node3.dat", "", "/srv/lord\\node3.dat"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ControlFileName(c.given, c.suffix), c.used) << c.given << " + " << c.suffix;
  // A LORD directory on a Linux host is as long as the host allows, not DOS's 67.
  const std::string deep = "/home/bbs/" + std::string(230, 'd') + "/node1.dat";
  EXPECT_EQ(ControlFileName(deep, ""), deep);
  EXPECT_EQ(ControlFileName(deep, "2"), "/home/bbs/" + std::string(230, 'd') + "/node12.dat");
}

TEST(StartupControlFile, FallbackInTheCurrentDirectory) {
  StartupWorld w;
  w.Write(std::string(kFallbackControlFile), DosLines({"BBSTYPE DOORSYS"}));
  ASSERT_FALSE(w.Control("nowhere\\node1.dat"));
  EXPECT_EQ(w.config.BbsType, kDoorSys);
  EXPECT_TRUE(w.ConsoleLines().empty());

  StartupWorld lower;  // DOS names: any letter case
  lower.Write("door.cfg", DosLines({"BBSTYPE DOORSYS"}));
  ASSERT_FALSE(lower.Control("node1.dat"));
  EXPECT_EQ(lower.config.BbsType, kDoorSys);
}

TEST(StartupControlFile, MissingFileWithNoFallbackEndsTheRun) {
  StartupWorld w;
  w.Args({"1", "/M2"});
  w.Write("node1.dat", "BBSTYPE DOORSYS\r\n");  // not the name with the suffix
  ExpectStartupError(w, w.Control("C:\\LORD\\node1.dat"),
                     "Configuration file, C:\\LORD\\node12.dat, is missing!", "missing");
  EXPECT_EQ(static_cast<int>(w.config.BbsType), 1) << "nothing of the file was read";

  StartupWorld dir;  // a directory of that name is no file either
  std::filesystem::create_directories(dir.dir / "node1.dat");
  ExpectStartupError(dir, dir.Control("node1.dat"), "Configuration file, node1.dat, is missing!",
                     "directory");
}

TEST(StartupControlFile, LongLinesAndControlBytes) {
  StartupWorld w;
  // A 300-character line keeps 255; the rest of it is not a new line.
  w.Write("node1.dat", "BBSNAME " + std::string(292, 'n') + "COMPORT 4\r\n" + std::string("MAXTIME 7\x1A") +
                           "\r\nMAXTIME 8\r\n");
  ASSERT_FALSE(w.Control("node1.dat"));
  EXPECT_EQ(w.config.BbsName, std::string(80, 'n'));
  EXPECT_EQ(w.config.PortNumber, 0);
  EXPECT_EQ(w.config.MaxTime, 7) << "Ctrl-Z ends the file";
}

// --help's switch lines come from the table the switches are read with: one
// line a switch, /F and /H sharing theirs.
TEST(StartupControlFile, SwitchHelpLines) {
  const std::vector<std::string> want = {"/B<speed>", "/C<port>", "/F, /H", "/L", "/M<xy>",
                                         "/N<node>",  "/P<dir>",  "/R",     "/V", "/W"};
  std::vector<std::string> got;
  for (const DoorSwitchHelp& line : DoorSwitchHelpLines()) {
    got.emplace_back(line.what);
    EXPECT_FALSE(line.meaning.empty()) << line.what;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(DoorSwitchHelpLines()[2].meaning, "no drop file is read");
}

}  // namespace
}  // namespace varn::test
