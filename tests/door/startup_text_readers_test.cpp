// The eight text drop-file readers, run through LoadCallerInfo's dispatch:
// every line each one takes, a short file, open failures with their
// announcements, and each format's edge cases.
#include <gtest/gtest.h>

#include "door/startup/drop_file_readers.h"
#include "door/startup_fixture.h"
#include "platform/text/text_case.h"

namespace varn::test {
namespace {

struct Caller {
  std::string first, last;
  std::int16_t time;
  std::int32_t baud;
  std::uint16_t security;
  std::uint8_t graphics;
  bool local;
  std::uint8_t port;
};

void ExpectCaller(const StartupWorld& w, const Caller& e, const std::string& label) {
  EXPECT_EQ(w.caller.FirstName, e.first) << label;
  EXPECT_EQ(w.caller.LastName, e.last) << label;
  EXPECT_EQ(w.caller.TimeLeft, e.time) << label;
  EXPECT_EQ(w.caller.BaudRate, e.baud) << label;
  EXPECT_EQ(w.caller.SecurityLevel, e.security) << label;
  EXPECT_EQ(int(w.caller.GraphicsLevel), int(e.graphics)) << label;
  EXPECT_EQ(w.caller.LocalMode, e.local) << label;
  EXPECT_EQ(int(w.config.PortNumber), int(e.port)) << label;
}

struct Format {
  const char* label;
  BbsKind kind;
  const char* fileName;      // as the reader looks for it (any case on disk)
  const char* fixture;       // tests/data file of a remote caller
  const char* announcement;  // nullptr: none
  const char* openFailure;
  Caller full;   // what the fixture gives
  Caller empty;  // what an empty file gives
};

const Format kFormats[] = {
    {"QUICK",
     BbsKind::kQuick,
     "DORINFO1.DEF",
     "dropfiles/dorinfo_com2_19200.def",
     nullptr,
     "Can't open DORINFO1.DEF",
     {"JASON", "KESSLER", 45, 19200, 30, 3, false, 2},
     {"", "", 0, 0, 0, 2, true, 0}},
    {"RBBS",
     BbsKind::kRbbs,
     "DORINFO1.DEF",
     "dropfiles/dorinfo_com2_19200.def",
     nullptr,
     "Can't open DORINFO1.DEF",
     {"JASON", "KESSLER", 45, 19200, 30, 2, false, 2},
     {"", "", 0, 0, 0, 1, true, 0}},
    {"WWIV",
     BbsKind::kWwiv,
     "chain.txt",
     "dropfiles/chain_remote_ansi.txt",
     "Opening file \"Chain.txt\"",
     "Error in opening \"Chain.txt\"",
     {"MARY", "ANNSMITH", 60, 14400, 55, 3, false, 2},
     {"", "", 0, 0, 0, 3, false, 0}},
    {"PHOENIX",
     BbsKind::kPhoenix,
     "info.bbs",
     "dropfiles/info_bbs_remote_ansi.bbs",
     "Opening file \"info.bbs\"",
     "Error in opening \"info.bbs\"",
     {"PHIL", "PHOENIXEXTRALONGN", 33, 2400, 20, 3, false, 3},
     {"", "", 0, 0, 0, 1, false, 0}},
    {"DORINFO1",
     BbsKind::kDorinfo1,
     "callinfo.bbs",
     "dropfiles/callinfo_remote_color.bbs",
     "Opening file \"Callinfo.bbs\".",
     "Error in opening \"Callinfo.bbs\"",
     {"CARL", "CALLINFO", 77, 9600, 1000, 3, false, 1},
     {"", "", 0, 0, 0, 1, true, 0}},
    {"DOORSYS",
     BbsKind::kDoorSys,
     "DOOR.SYS",
     "dropfiles/door_sys_com2_gr.sys",
     "Opening \"DOOR.SYS\".",
     "Cannot load DOOR.SYS",
     {"DORA", "DOORSYS", 45, 38400, 110, 3, false, 2},
     {"", "", 0, 0, 0, 1, true, 0}},
    {"SPITFIRE",
     BbsKind::kSpitfire,
     "SFDOORS.DAT",
     "dropfiles/sfdoors_com4_57600.dat",
     "Opening \"SFDOORS.DAT\".",
     "Cannot load SFDOORS.DAT",
     {"SALLY", "SPITFIRE", 50, 57600, 40, 3, false, 4},
     {"", "", 0, 0, 0, 1, true, 0}},
    {"2AM",
     BbsKind::kTwoAm,
     "JUMPER.DAT",
     "dropfiles/jumper_remote_ansi.dat",
     "Opening JUMPER.DAT",
     "Cannot open JUMPER.DAT",
     {"JUNE", "JUMPER", 25, 2400, 0, 3, false, 1},
     {"", "", 0, 0, 0, 1, true, 0}},
    {"TRIBBS",
     BbsKind::kTribbs,
     "TRIBBS.SYS",
     "dropfiles/tribbs_node3_locked.sys",
     "Opening TRIBBS.SYS",
     "Cannot open TRIBBS.SYS",
     {"TOM", "TRIBBS", 65, 38400, 0, 3, false, 2},
     {"", "", 0, 0, 0, 1, true, 0}},
};

void Prepare(StartupWorld& w, BbsKind kind) {
  w.config.BbsType = kind;
  w.caller.SecurityLevel = 9;  // readers that set no level leave this; those that do, replace it
}

TEST(StartupTextReaders, EveryLineEachReaderTakes) {
  for (const Format& f : kFormats) {
    StartupWorld w;
    Prepare(w, f.kind);
    w.Fixture(f.fixture, UpCase(f.fileName));  // a DOS name: matched in any case
    ASSERT_FALSE(w.Load()) << f.label;
    ExpectCaller(w, f.full, f.label);
    if (f.announcement)
      EXPECT_EQ(w.ConsoleLines(), std::vector<std::string>{f.announcement}) << f.label;
    else
      EXPECT_TRUE(w.ConsoleLines().empty()) << f.label;
  }
}

TEST(StartupTextReaders, ConfigFieldsTheReadersWrite) {
  StartupWorld quick;
  Prepare(quick, BbsKind::kQuick);
  quick.Fixture("dropfiles/dorinfo_com2_19200.def", "DORINFO1.DEF");
  ASSERT_FALSE(quick.Load());
  EXPECT_TRUE(quick.config.GraphicsOneIsColor) << "QuickBBS always means colour by 1";

  StartupWorld chain;
  Prepare(chain, BbsKind::kWwiv);
  chain.Fixture("dropfiles/chain_remote_ansi.txt", "CHAIN.TXT");
  ASSERT_FALSE(chain.Load());
  EXPECT_EQ(chain.config.BbsName, "The Chain Gang BBS");
  EXPECT_EQ(chain.config.SysopFirstName, "Wendy") << "sysop's case kept";
  EXPECT_EQ(chain.config.SysopLastName, "WwivSysop");

  StartupWorld tribbs;
  Prepare(tribbs, BbsKind::kTribbs);
  tribbs.Fixture("dropfiles/tribbs_node3_locked.sys", "TRIBBS.SYS");
  ASSERT_FALSE(tribbs.Load());
  EXPECT_EQ(tribbs.config.Node, 3);
  EXPECT_EQ(tribbs.config.LockedBaud, 38400);
}

TEST(StartupTextReaders, AnEmptyFileGivesEmptyAndZeroFields) {
  for (const Format& f : kFormats) {
    StartupWorld w;
    Prepare(w, f.kind);
    w.Write(f.fileName, "");
    ASSERT_FALSE(w.Load()) << f.label;
    ExpectCaller(w, f.empty, std::string(f.label) + " empty");
    EXPECT_EQ(w.config.Node, 1) << f.label;
  }
}

TEST(StartupTextReaders, MissingFileEndsTheRunAfterTheAnnouncement) {
  for (const Format& f : kFormats) {
    StartupWorld w;
    Prepare(w, f.kind);
    w.Fixture(f.fixture, std::string("elsewhere/") + f.fileName);  // not under DropFilePath
    ExpectStartupError(w, w.Load(), f.openFailure, f.label);
    if (f.announcement) {
      const auto lines = w.ConsoleLines();
      ASSERT_FALSE(lines.empty()) << f.label;
      EXPECT_EQ(lines.front(), f.announcement) << f.label << ": announced before the open";
    }
  }
}

TEST(StartupTextReaders, LookedForUnderDropFilePath) {
  for (const Format& f : kFormats) {
    StartupWorld w;
    Prepare(w, f.kind);
    w.Args({"1", "/Pdrop\\node1"});
    w.Write("node1.dat", "");
    ASSERT_FALSE(w.Control("node1.dat"));
    Prepare(w, f.kind);
    w.Fixture(f.fixture, std::string("DROP/Node1/") + f.fileName);
    ASSERT_FALSE(w.Load()) << f.label;
    ExpectCaller(w, f.full, std::string(f.label) + " under /P");
  }
}

// One line of a fixture changed, and what it must give.
struct EdgeCase {
  const char* label;
  BbsKind kind;
  std::size_t line;
  const char* text;
  std::function<bool(const StartupWorld&)> holds;
};

const Format& FormatOf(BbsKind kind) {
  for (const Format& f : kFormats)
    if (f.kind == kind) return f;
  throw std::logic_error("no format");
}

TEST(StartupTextReaders, EdgeCasesOfEachFormat) {
  using K = BbsKind;
  const EdgeCase cases[] = {
      // DORINFO<n>.DEF
      {"port COM0 is local", K::kRbbs, 4, "COM0",
       [](auto& w) { return w.config.PortNumber == 0 && w.caller.LocalMode; }},
      {"port text too short", K::kRbbs, 4, "COM",
       [](auto& w) { return w.config.PortNumber == 0 && w.caller.LocalMode; }},
      {"port digit only counts", K::kRbbs, 4, "COM34", [](auto& w) { return w.config.PortNumber == 3; }},
      {"speed with BAUD", K::kRbbs, 5, "2400 BAUD,N,8,1", [](auto& w) { return w.caller.BaudRate == 2400; }},
      {"speed in lower case", K::kRbbs, 5, "9600 baud", [](auto& w) { return w.caller.BaudRate == 9600; }},
      {"speed with a leading space", K::kRbbs, 5, " 2400 BAUD",
       [](auto& w) { return w.caller.BaudRate == 2400; }},
      {"speed LOCAL", K::kRbbs, 5, "LOCAL",
       [](auto& w) { return w.caller.BaudRate == 0 && w.caller.LocalMode; }},
      {"BAUD in position 2", K::kRbbs, 5, "9BAUD",
       [](auto& w) { return w.caller.BaudRate == 0 && w.caller.LocalMode; }},
      {"two spaces before BAUD", K::kRbbs, 5, "2400  BAUD", [](auto& w) { return w.caller.BaudRate == 0; }},
      {"0 BAUD-R", K::kRbbs, 5, "0 BAUD-R,N,8,1", [](auto& w) { return w.caller.LocalMode; }},
      {"graphics 0", K::kRbbs, 10, "0", [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"graphics 2", K::kRbbs, 10, "2", [](auto& w) { return w.caller.GraphicsLevel == 3; }},
      {"QUICK graphics 0", K::kQuick, 10, "0", [](auto& w) { return w.caller.GraphicsLevel == 2; }},
      {"security not a number", K::kRbbs, 11, "high", [](auto& w) { return w.caller.SecurityLevel == 0; }},
      {"time with spaces around", K::kRbbs, 12, "  90  ", [](auto& w) { return w.caller.TimeLeft == 90; }},
      // CHAIN.TXT
      {"graphics 0 with a space", K::kWwiv, 14, " 0", [](auto& w) { return w.caller.GraphicsLevel == 3; }},
      {"graphics 0", K::kWwiv, 14, "0", [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"line 15 0 is local", K::kWwiv, 15, "0", [](auto& w) { return w.caller.LocalMode; }},
      {"seconds 59.99", K::kWwiv, 16, "59.99", [](auto& w) { return w.caller.TimeLeft == 0; }},
      {"seconds 2259.58", K::kWwiv, 16, "   2259.58", [](auto& w) { return w.caller.TimeLeft == 37; }},
      {"speed with a trailing space", K::kWwiv, 20, "14400 ", [](auto& w) { return w.caller.BaudRate == 0; }},
      // INFO.BBS
      {"local in any case", K::kPhoenix, 5, "true", [](auto& w) { return w.caller.LocalMode; }},
      {"graphics True is not TRUE", K::kPhoenix, 8, "True",
       [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"name of one word", K::kPhoenix, 1, "Cher",
       [](auto& w) { return w.caller.FirstName == "CHER" && w.caller.LastName.empty(); }},
      // CALLINFO.BBS
      {"mono", K::kDorinfo1, 6, "MONO", [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"colour in lower case", K::kDorinfo1, 6, "color", [](auto& w) { return w.caller.GraphicsLevel == 3; }},
      {"LOCAL is local", K::kDorinfo1, 28, "LOCAL", [](auto& w) { return w.caller.LocalMode; }},
      {"port COM0", K::kDorinfo1, 29, "COM0", [](auto& w) { return w.config.PortNumber == 0; }},
      // DOOR.SYS
      {"COM0:", K::kDoorSys, 1,
       "COM0:", [](auto& w) { return w.config.PortNumber == 0 && w.caller.LocalMode; }},
      {"COM10: is no number", K::kDoorSys, 1,
       "COM10:", [](auto& w) { return w.config.PortNumber == 0 && w.caller.LocalMode; }},
      {"COM4 without colon", K::kDoorSys, 1, "COM4",
       [](auto& w) { return w.config.PortNumber == 4 && !w.caller.LocalMode; }},
      {"gr in lower case", K::kDoorSys, 20, "gr", [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"RIP", K::kDoorSys, 20, "RIP", [](auto& w) { return w.caller.GraphicsLevel == 5; }},
      {"NG", K::kDoorSys, 20, "NG", [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"time with a trailing space", K::kDoorSys, 19, "45 ", [](auto& w) { return w.caller.TimeLeft == 0; }},
      {"name of three words", K::kDoorSys, 10, "mary ann smith",
       [](auto& w) { return w.caller.FirstName == "MARY" && w.caller.LastName == "ANNSMITH"; }},
      // SFDOORS.DAT
      {"speed but port 0 is local", K::kSpitfire, 6, "0", [](auto& w) { return w.caller.LocalMode; }},
      {"speed 0 with a port is not", K::kSpitfire, 5, "0", [](auto& w) { return !w.caller.LocalMode; }},
      {"graphics false", K::kSpitfire, 10, "FALSE", [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      // JUMPER.DAT
      {"TRUE FALSE is extended", K::kTwoAm, 16, "FALSE", [](auto& w) { return w.caller.GraphicsLevel == 2; }},
      {"true in lower case", K::kTwoAm, 16, "true", [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"port 0 is local", K::kTwoAm, 9, "0", [](auto& w) { return w.caller.LocalMode; }},
      {"speed 0 is local", K::kTwoAm, 10, "0", [](auto& w) { return w.caller.LocalMode; }},
      // TRIBBS.SYS
      {"lower-case y", K::kTribbs, 6, "y", [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"node 0 becomes 1", K::kTribbs, 11, "0", [](auto& w) { return w.config.Node == 1; }},
      {"locked speed overrides the speed", K::kTribbs, 13, "0",
       [](auto& w) { return w.caller.BaudRate == 38400 && w.caller.LocalMode; }},
      {"locked speed 0", K::kTribbs, 14, "0",
       [](auto& w) { return w.caller.BaudRate == 0 && w.config.LockedBaud == 0 && w.caller.LocalMode; }},
  };
  for (const auto& c : cases) {
    const Format& f = FormatOf(c.kind);
    StartupWorld w;
    Prepare(w, c.kind);
    w.Write(f.fileName, WithLine(StartupData(f.fixture), c.line, c.text));
    ASSERT_FALSE(w.Load()) << f.label << ": " << c.label;
    EXPECT_TRUE(c.holds(w)) << f.label << ": " << c.label;
  }
}

TEST(StartupTextReaders, DorinfoIsNamedFromTheNode) {
  StartupWorld w;
  Prepare(w, BbsKind::kRbbs);
  w.config.Node = 12;
  w.Fixture("dropfiles/dorinfo_com2_19200.def", "dorinfo12.def");
  ASSERT_FALSE(w.Load());
  EXPECT_EQ(w.caller.FirstName, "JASON");

  StartupWorld missing;
  Prepare(missing, BbsKind::kQuick);
  missing.config.Node = 7;
  missing.Fixture("dropfiles/dorinfo_com2_19200.def", "DORINFO1.DEF");
  ExpectStartupError(missing, missing.Load(), "Can't open DORINFO7.DEF", "node 7");

  StartupWorld color1;  // COLOR1 in the control file makes code 1 mean ANSI for RBBS too
  Prepare(color1, BbsKind::kRbbs);
  color1.config.GraphicsOneIsColor = true;
  color1.Fixture("dropfiles/dorinfo_com2_19200.def", "DORINFO1.DEF");
  ASSERT_FALSE(color1.Load());
  EXPECT_EQ(color1.caller.GraphicsLevel, 3);
}

TEST(StartupTextReaders, ChainTxtSecondsForms) {
  const struct {
    const char* text;
    std::uint16_t seconds;
  } cases[] = {
      {"3600.00", 3600},  {"   2259.58", 2259}, {"3600", 3600}, {"3600.5", 3600}, {"3600.000", 3600},
      {"3600.", 3600},    {"3600.00  ", 3600},  {"", 0},        {"1:00:00", 0},   {"3.6E+03", 0},
      {"70000.00", 4464}, {"-60.00", 65476},    {"12.3.4", 0},  {".50", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ChainSecondsLeft(c.text), c.seconds) << "'" << c.text << "'";
}

}  // namespace
}  // namespace varn::test
