// Drop files and control files written by real BBS programs and installations:
// each is read without a crash, with the values the readers' rules give. The
// samples lie outside the project (beside its clone); without them those tests
// skip, and the same kinds of file are read from the project's own fixtures.
#include <gtest/gtest.h>

#include <filesystem>

#include "door/startup_fixture.h"

namespace varn::test {
namespace {

const std::string kSamples = std::string(VARN_SAMPLES) + "/dropfiles";

std::string Sample(const std::string& name) { return ReadFileBytes(kSamples + "/" + name); }

// The real-file tests: skipped, with one line saying why, where the samples are not.
class StartupSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kSamples)) GTEST_SKIP() << "no sample drop files at " << kSamples;
  }
};

struct SampleCase {
  const char* sample;
  BbsKind kind;
  const char* asName;
  std::string first, last;
  std::int16_t time;  // after the default MaxTime of 999
  std::int32_t baud;
  std::uint16_t security;
  std::uint8_t graphics;
  bool local;
  std::uint8_t port;
};

TEST_F(StartupSamples, RealDropFiles) {
  using K = BbsKind;
  const SampleCase cases[] = {
      {"DOOR.SYS/castellotti-cycon-odyssey_DOOR.SYS", K::kDoorSys, "DOOR.SYS", "CORPORAL", "CLEGG", 999, 0,
       255, 3, true, 0},
      {"DOOR.SYS/ademko-EDandD_DOOR.SYS", K::kDoorSys, "DOOR.SYS", "JOHN", "STEPHENSON", 999, 0, 100, 3, true,
       0},
      {"DOOR.SYS/stevet11-space-ace_DOOR.SYS", K::kDoorSys, "DOOR.SYS", "BEAN", "ZILLA", 452, 1, 99, 3, true,
       0},
      {"DOOR.SYS/dextercf-demoscene_DOOR.SYS", K::kDoorSys, "DOOR.SYS", "DEXTER", "CELLFISH", 999, 38400, 255,
       3, false, 1},
      {"DOOR.SYS/slatteryjim-roo_DOOR.SYS", K::kDoorSys, "DOOR.SYS", "FRANK", "BOYD", 998, 19200, 9, 3, false,
       4},
      {"DOOR.SYS/verta1878-OpenOLMS_DOOR.SYS", K::kDoorSys, "DOOR.SYS", "PETE", "ROCCA", 599, 0, 65535, 3,
       true, 0},
      {"DORINFO1.DEF/UnaClocker-Jezebel_DORINFO1.DEF", K::kRbbs, "DORINFO1.DEF", "JASON", "KESSLER", 60,
       38400, 10, 2, false, 2},
      {"DORINFO1.DEF/UnaClocker-Jezebel_DORINFO1.DEF", K::kQuick, "DORINFO1.DEF", "JASON", "KESSLER", 60,
       38400, 10, 3, false, 2},
      {"DORINFO1.DEF/synchro-wiki-docexample_DORINFO1.DEF", K::kRbbs, "DORINFO1.DEF", "JOSE", "CANSECO", 60,
       2400, 10, 2, false, 1},
      {"DORINFO1.DEF/verta1878-OpenOLMS_DORINFO1.DEF", K::kQuick, "DORINFO1.DEF", "PETE", "ROCCA", 599, 0,
       65535, 5, true, 0},
      {"CALLINFO.BBS/synchro-wiki-docexample_CALLINFO.BBS", K::kDorinfo1, "CALLINFO.BBS", "JIM", "HARRER",
       120, 38400, 1000, 1, true, 0},
      {"CHAIN.TXT/Reynolds-Beta-Dominion_CHAIN.TXT", K::kWwiv, "CHAIN.TXT", "ANTONIN", "ARTAUD", 37, 2400, 90,
       3, false, 1},
      // A DOOR32.SYS given where DOOR.SYS is wanted (a sysop's slip): read
      // without a crash, and nobody is on a port.
      {"DOOR32.SYS/robbiew-bbs-sabacc_door32.sys", K::kDoorSys, "DOOR.SYS", "1", "", 0, 1, 0, 1, true, 0},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.config.BbsType = c.kind;
    w.Write(c.asName, Sample(c.sample));
    const std::string label = std::string(c.sample) + " as " + std::string(BbsTypeWord(w.config.BbsType));
    ASSERT_FALSE(w.Load()) << label;
    EXPECT_EQ(w.caller.FirstName, c.first) << label;
    EXPECT_EQ(w.caller.LastName, c.last) << label;
    EXPECT_EQ(w.caller.TimeLeft, c.time) << label;
    EXPECT_EQ(w.caller.BaudRate, c.baud) << label;
    EXPECT_EQ(w.caller.SecurityLevel, c.security) << label;
    EXPECT_EQ(int(w.caller.GraphicsLevel), int(c.graphics)) << label;
    EXPECT_EQ(w.caller.LocalMode, c.local) << label;
    EXPECT_EQ(int(w.config.PortNumber), int(c.port)) << label;
  }
}

TEST_F(StartupSamples, ChainTxtSetsTheBbsAndSysop) {
  StartupWorld w;
  w.config.BbsType = BbsKind::kWwiv;
  w.Write("CHAIN.TXT", Sample("CHAIN.TXT/Reynolds-Beta-Dominion_CHAIN.TXT"));
  ASSERT_FALSE(w.Load());
  EXPECT_EQ(w.config.BbsName, "//\\/\\aize BBS");
  EXPECT_EQ(w.config.SysopFirstName, "The");
  EXPECT_EQ(w.config.SysopLastName, "Doctor");
}

TEST_F(StartupSamples, EveryDropFileUnderEveryReader) {
  // Whatever a sysop's BBSTYPE says, no sample crashes any reader.
  const char* names[] = {"DORINFO1.DEF", "CHAIN.TXT",  "INFO.BBS",   "CALLINFO.BBS", "DOOR.SYS",
                         "SFDOORS.DAT",  "JUMPER.DAT", "TRIBBS.SYS", "PCBOARD.SYS"};
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(kSamples)) {
    if (!entry.is_regular_file() || entry.path().parent_path().filename() == "CONTROL_FILES") continue;
    const std::string contents = ReadFileBytes(entry.path());
    for (std::uint8_t type = 3; type <= 14; ++type) {
      StartupWorld w;
      for (const char* name : names) w.Write(name, contents);
      w.config.BbsType = static_cast<BbsKind>(type);
      try {
        EXPECT_FALSE(w.Load()) << entry.path() << " as " << int(type);
      } catch (const RuntimeError&) {
        // PCBOARD.SYS readers refuse a file shorter than their block.
        EXPECT_TRUE(type == 4 || type == 6 || type == 10) << entry.path() << " as " << int(type);
        EXPECT_LT(contents.size(), 128u);
      }
      EXPECT_LE(w.caller.TimeLeft, 999);
    }
  }
}

TEST_F(StartupSamples, LordInstallationControlFiles) {
  StartupWorld w;
  w.Write("NODE0.DAT", Sample("CONTROL_FILES/unquietwiki-teoslord_LORD2_NODE0.DAT"));
  w.Write("NODE1.DAT", Sample("CONTROL_FILES/unquietwiki-teoslord_LORD2_NODE1.DAT"));
  ASSERT_FALSE(w.Control("node0.dat"));
  DoorConfig c = w.config;
  EXPECT_EQ(c.BbsName, "The Slug BBS");
  EXPECT_EQ(c.BbsType, BbsKind::kLocal) << "BBSTYPE Local";
  EXPECT_EQ(c.Driver, DriverKind::kFossilAsLeft);
  EXPECT_EQ(c.LockedBaud, 0);
  EXPECT_TRUE(c.StatusLineOn);
  EXPECT_EQ(c.StatusForeground, 3);
  EXPECT_EQ(c.StatusBackground, 7);
  EXPECT_TRUE(c.GraphicsOneIsColor);
  EXPECT_EQ(c.PortNumber, 0) << ";COMPORT is a comment";
  EXPECT_EQ(c.DropFilePath, "") << "BBSDROP is no keyword of this door";

  ASSERT_FALSE(w.Control("node1.dat"));
  c = w.config;
  EXPECT_EQ(c.BbsType, BbsKind::kDoorSys);
  EXPECT_EQ(c.Driver, DriverKind::kFossil) << "read afresh: nothing kept from node 0";
  EXPECT_EQ(c.LockedBaud, 57600);
}

// The samples' cases on the project's own files, so a clone without the
// samples still reads each kind.
TEST(StartupOwnSamples, DropFilesOfTheSameKinds) {
  using K = BbsKind;
  const struct {
    const char* fixture;
    SampleCase c;
  } cases[] = {
      // A local logon's DOOR.SYS: COM0:, speed 0, more minutes than MaxTime.
      {"door_sys_local_logon.sys", {"", K::kDoorSys, "DOOR.SYS", "MABEL", "QUIRKE", 999, 0, 255, 3, true, 0}},
      // A DOOR32.SYS (LF line ends) where DOOR.SYS is wanted: nobody on a port.
      {"door32_sys_as_door_sys.sys", {"", K::kDoorSys, "DOOR.SYS", "1", "", 0, 7, 0, 1, true, 0}},
  };
  for (const auto& [fixture, c] : cases) {
    StartupWorld w;
    w.config.BbsType = c.kind;
    w.Fixture(std::string("dropfiles/") + fixture, c.asName);
    ASSERT_FALSE(w.Load()) << fixture;
    EXPECT_EQ(w.caller.FirstName, c.first) << fixture;
    EXPECT_EQ(w.caller.LastName, c.last) << fixture;
    EXPECT_EQ(w.caller.TimeLeft, c.time) << fixture;
    EXPECT_EQ(w.caller.BaudRate, c.baud) << fixture;
    EXPECT_EQ(w.caller.SecurityLevel, c.security) << fixture;
    EXPECT_EQ(int(w.caller.GraphicsLevel), int(c.graphics)) << fixture;
    EXPECT_EQ(w.caller.LocalMode, c.local) << fixture;
    EXPECT_EQ(int(w.config.PortNumber), int(c.port)) << fixture;
  }
}

// Two node files in the layout a LORD installation keeps (a title line, LF
// line ends, commented-out and foreign keywords), read one after the other.
TEST(StartupOwnSamples, LordInstallationControlFiles) {
  StartupWorld w;
  w.Fixture("control/node_lord_local_xfossil.dat", "NODE0.DAT");
  w.Fixture("control/node_lord_doorsys_fossil.dat", "NODE1.DAT");
  ASSERT_FALSE(w.Control("node0.dat"));
  DoorConfig c = w.config;
  EXPECT_EQ(c.BbsName, "The Anvil BBS");
  EXPECT_EQ(c.BbsType, BbsKind::kLocal) << "BBSTYPE Local";
  EXPECT_EQ(c.Driver, DriverKind::kFossilAsLeft);
  EXPECT_EQ(c.LockedBaud, 0);
  EXPECT_TRUE(c.StatusLineOn);
  EXPECT_EQ(c.StatusForeground, 5);
  EXPECT_EQ(c.StatusBackground, 6);
  EXPECT_TRUE(c.GraphicsOneIsColor);
  EXPECT_EQ(c.PortNumber, 0) << ";COMPORT is a comment";
  EXPECT_EQ(c.DropFilePath, "") << "BBSDROP is no keyword of this door";

  ASSERT_FALSE(w.Control("node1.dat"));
  c = w.config;
  EXPECT_EQ(c.BbsType, BbsKind::kDoorSys);
  EXPECT_EQ(c.Driver, DriverKind::kFossil) << "read afresh: nothing kept from node 0";
  EXPECT_FALSE(c.StatusLineOn);
  EXPECT_EQ(c.PortNumber, 2);
  EXPECT_EQ(c.LockedBaud, 38400);
}

}  // namespace
}  // namespace varn::test
