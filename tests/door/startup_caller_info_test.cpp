// The caller record: LORD's INFO.<node> first, else the BbsType dispatch, then
// the rules every caller gets (capital names, node at least 1, MaxTime).
#include <gtest/gtest.h>

#include <filesystem>

#include "door/startup/caller_info.h"
#include "door/startup_fixture.h"
#include "platform/dos/files.h"
#include "platform/host/files/posix_files.h"
#include "platform/machine/program_end.h"
#include "platform/text/text_case.h"

namespace varn::test {
namespace {

TEST(StartupSplitCallerName, EverySpaceSwitchesToTheLastName) {
  const struct {
    const char* name;
    const char* first;
    const char* last;
  } cases[] = {
      {"john smith", "john", "smith"},
      {"john  smith", "john", "smith"},
      {"mary ann smith", "mary", "annsmith"},
      {" john", "", "john"},
      {"john", "john", ""},
      {"john ", "john", ""},
      {"", "", ""},
      {"a\tb c", "a\tb", "c"},
  };
  for (const auto& c : cases) {
    const auto [first, last] = SplitCallerName(c.name);
    EXPECT_EQ(first, c.first) << "'" << c.name << "'";
    EXPECT_EQ(last, c.last) << "'" << c.name << "'";
  }
}

TEST(StartupIgmDropFile, RemoteCaller) {
  StartupWorld w;
  w.Args({"1"});
  w.Fixture("dropfiles/igm_info_remote.1", "INFO.1");
  w.config.BbsType = BbsKind::kDoorSys;  // no DOOR.SYS here: it must not be read
  w.caller.BaudRate = 1;
  ASSERT_FALSE(w.Load());
  EXPECT_EQ(w.caller.GraphicsLevel, 3);
  EXPECT_EQ(w.caller.TimeLeft, 42);
  EXPECT_EQ(w.caller.FirstName, "`2LORD PLAYER") << "whole line 6, then capitals";
  EXPECT_EQ(w.caller.LastName, "");
  EXPECT_EQ(w.config.PortNumber, 2);
  EXPECT_EQ(w.caller.BaudRate, 19200);
  EXPECT_FALSE(w.caller.LocalMode);
  EXPECT_EQ(w.config.LockedBaud, 38400);
  EXPECT_EQ(static_cast<int>(w.config.BbsType), 0);
  EXPECT_TRUE(w.ConsoleLines().empty());
}

TEST(StartupIgmDropFile, LocalModeFromSpeedOrPort) {
  const struct {
    const char* name;
    const char* port;
    const char* speed;
    bool localBefore;
    bool local;
  } cases[] = {
      {"speed 0 with a port", "2", "0", false, true},
      {"port 0 with a speed", "0", "2400", false, true},
      {"both set", "1", "2400", false, false},
      {"both set keeps an earlier local", "1", "2400", true, true},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.Args({"4"});
    w.Write("info.4", DosLines({"0", "3", "", "", "30", "Name", "", "", c.port, c.speed, "0"}));
    w.caller.LocalMode = c.localBefore;
    ASSERT_FALSE(w.Load()) << c.name;
    EXPECT_EQ(w.caller.LocalMode, c.local) << c.name;
  }
}

TEST(StartupIgmDropFile, IntegerLinesTakeTheLeadingNumber) {
  StartupWorld w;
  w.Args({"1"});
  w.Write("INFO.1",
          DosLines({"x", "  3 ANSI", "", "", "-5 minutes", "Name", "", "", "258", "$960", "\t9600"}));
  ASSERT_FALSE(w.Load());
  EXPECT_EQ(w.caller.GraphicsLevel, 3);
  EXPECT_EQ(w.caller.TimeLeft, -5) << "a negative time stays";
  EXPECT_EQ(w.config.PortNumber, 2) << "in 8 bits";
  EXPECT_EQ(w.caller.BaudRate, 0x960);
  EXPECT_EQ(w.config.LockedBaud, 9600);
}

TEST(StartupIgmDropFile, WhatFollowsTheNumberIsIgnored) {
  const struct {
    std::size_t line;
    const char* text;
    std::int32_t (*field)(const StartupWorld&);
    std::int32_t value;
  } cases[] = {
      {2, "3abc", [](const StartupWorld& w) -> std::int32_t { return w.caller.GraphicsLevel; }, 3},
      {5, "60abc", [](const StartupWorld& w) -> std::int32_t { return w.caller.TimeLeft; }, 60},
      {9, "2nd", [](const StartupWorld& w) -> std::int32_t { return w.config.PortNumber; }, 2},
      {10, "19200bps", [](const StartupWorld& w) -> std::int32_t { return w.caller.BaudRate; }, 19200},
      {11, "38400,N,8,1", [](const StartupWorld& w) -> std::int32_t { return w.config.LockedBaud; }, 38400},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.Args({"1"});
    w.Write("INFO.1", WithLine(StartupData("dropfiles/igm_info_remote.1"), c.line, c.text));
    ASSERT_FALSE(w.Load()) << c.text;
    EXPECT_EQ(c.field(w), c.value) << "line " << c.line << " \"" << c.text << "\"";
  }
}

TEST(StartupIgmDropFile, ALineThatIsNoNumberStopsTheRun) {
  const struct {
    const char* name;
    std::size_t line;
    const char* text;
  } cases[] = {
      {"graphics empty", 2, ""}, {"time is a word", 5, "lots"},         {"port empty", 9, ""},
      {"speed a word", 10, "k12"},  {"locked speed missing", 11, nullptr},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.Args({"1"});
    std::string contents = StartupData("dropfiles/igm_info_remote.1");
    if (c.text)
      contents = WithLine(contents, c.line, c.text);
    else
      contents = DosLines({"2", "3", "", "", "42", "Player", "", "", "2", "19200"});  // ten lines only
    w.Write("INFO.1", contents);
    try {
      w.Load();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.File(), "info.1") << c.name;
      EXPECT_EQ(e.Failure(), "line " + std::to_string(c.line) + " is not a number") << c.name;
    }
  }
  StartupWorld w;
  w.Args({"1"});
  w.Fixture("dropfiles/igm_info_bad_time.1", "INFO.1");
  EXPECT_THROW(w.Load(), RuntimeError);
}

TEST(StartupIgmDropFile, NameComesFromTheFirstArgumentUnchanged) {
  StartupWorld w;  // no argument at all: "info." with an empty extension
  w.Write("INFO.", StartupData("dropfiles/igm_info_remote.1"));
  ASSERT_FALSE(w.Load());
  EXPECT_EQ(w.caller.TimeLeft, 42);

  StartupWorld drop;  // only in the current directory, not in DropFilePath
  drop.Args({"1"});
  drop.config.DropFilePath = "drop\\";
  drop.config.BbsType = static_cast<BbsKind>(0);
  drop.Write("drop/INFO.1", StartupData("dropfiles/igm_info_remote.1"));
  ASSERT_FALSE(drop.Load());
  EXPECT_EQ(drop.caller.TimeLeft, 0);
}

// The Linux file system, except that one file will not open or will not read.
class FaultyFiles : public host::PosixFileSystem {
 public:
  enum class Fault { kOpen, kRead };
  FaultyFiles(std::string file, Fault fault)
      : PosixFileSystem(VARN_BINARY_DIR "/varn"), file_(std::move(file)), fault_(fault) {}
  OpenResult TryOpen(std::string_view dosPath, OpenMode mode) override {
    const bool named = EqualsIgnoreCase(SplitDosPath(dosPath).components.back(), file_);
    if (named && fault_ == Fault::kOpen) return {nullptr, OpenFailure::kRefused, "Permission denied"};
    OpenResult result = PosixFileSystem::TryOpen(dosPath, mode);
    if (named && result.file) result.file = std::make_unique<FailingReads>(std::move(result.file));
    return result;
  }

 private:
  struct FailingReads : File {
    explicit FailingReads(std::unique_ptr<File> f) : real(std::move(f)) {}
    std::size_t ReadAt(std::int64_t, void*, std::size_t) override { return 0; }
    bool WriteAt(std::int64_t o, const void* d, std::size_t n) override { return real->WriteAt(o, d, n); }
    std::int64_t Size() override { return real->Size(); }
    bool Sync() override { return real->Sync(); }
    std::unique_ptr<File> real;
  };
  std::string file_;
  Fault fault_;
};

// A drop file there but closed to the door (its permissions, a read-only file
// system) is no missing file: no other reader stands in and no "missing"
// report is made; the run ends with the file's name and the reason.
TEST(StartupDropFiles, ThereButUnopenableIsARunTimeError) {
  const struct {
    const char* fixture;
    const char* file;
    BbsKind kind;
    const char* named;
  } cases[] = {
      {"dropfiles/igm_info_remote.1", "INFO.1", BbsKind::kLocal, "info.1"},
      {"dropfiles/door_sys_com2_gr.sys", "DOOR.SYS", BbsKind::kDoorSys, "DOOR.SYS"},
      {"dropfiles/pcboard15_rip_com1.sys", "PCBOARD.SYS", BbsKind::kPcb15, "PCBoard.Sys"},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.tm.machine = std::make_unique<Machine>(std::make_unique<ManualClock>(),
                                             std::make_unique<FaultyFiles>(c.file, FaultyFiles::Fault::kOpen));
    w.tm.clock = static_cast<ManualClock*>(&w.machine().clock());
    w.Args({"1"});
    w.Fixture(c.fixture, c.file);
    w.config.BbsType = c.kind;
    try {
      w.Load();
      ADD_FAILURE() << c.file << ": no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.File(), c.named) << c.file;
      EXPECT_EQ(e.Failure(), "cannot be opened: Permission denied") << c.file;
    }
    EXPECT_EQ(w.caller.FirstName, "") << c.file << ": another reader stood in";
    EXPECT_EQ(w.machine().console().BeepCount(), 0) << c.file << ": reported as a missing file";
  }
}

TEST(StartupIgmDropFile, AReadErrorAfterTheOpenIsARunTimeError) {
  StartupWorld w;
  w.tm.machine = std::make_unique<Machine>(
      std::make_unique<ManualClock>(), std::make_unique<FaultyFiles>("INFO.1", FaultyFiles::Fault::kRead));
  w.Args({"1"});
  w.Fixture("dropfiles/igm_info_remote.1", "INFO.1");
  try {
    w.Load();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.File(), "info.1");
    EXPECT_EQ(e.Failure(), "read error");
  }
}

TEST(StartupIgmDropFile, WinsOverTheLocalLogon) {
  StartupWorld w;
  w.Args({"1"});
  w.Fixture("dropfiles/igm_info_local.1", "INFO.1");
  w.config.BbsType = BbsKind::kLocal;
  ASSERT_FALSE(w.Load());  // the keyboard is empty: a logon would have asked
  EXPECT_EQ(w.caller.FirstName, "LOCAL PLAYER");
  EXPECT_TRUE(w.caller.LocalMode);
}

TEST(StartupLoadCallerInfo, NoReaderForNoneAndUnnamed) {
  for (std::uint8_t type : {0, 2, 15, 200}) {
    StartupWorld w;
    w.config.BbsType = static_cast<BbsKind>(type);
    w.caller.BaudRate = 2400;
    w.config.Node = 0;
    ASSERT_FALSE(w.Load()) << int(type);
    EXPECT_EQ(w.caller.BaudRate, 0) << int(type) << ": cleared first";
    EXPECT_EQ(w.caller.FirstName, "");
    EXPECT_EQ(w.caller.TimeLeft, 0);
    EXPECT_FALSE(w.caller.LocalMode);
    EXPECT_EQ(w.config.Node, 1) << "node 0 becomes 1";
  }
}

TEST(StartupLoadCallerInfo, TimeLeftWithinMaxTime) {
  const struct {
    const char* time;
    std::uint16_t maxTime;
    std::int16_t left;
  } cases[] = {
      {"1000", 999, 999},      {"60", 0, 0},        {"60", 60, 60}, {"-3", 0, -3},
      {"32767", 65535, 32767}, {"500", 40000, 500},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.Args({"1"});
    w.Write("INFO.1", DosLines({"0", "3", "", "", c.time, "Name", "", "", "1", "2400", "0"}));
    w.config.MaxTime = c.maxTime;
    ASSERT_FALSE(w.Load());
    EXPECT_EQ(w.caller.TimeLeft, c.left) << c.time << " with MaxTime " << c.maxTime;
  }
}

TEST(StartupLoadCallerInfo, NamesInCapitalsOnlyForAToZ) {
  StartupWorld w;
  w.Args({"1"});
  w.Write("INFO.1", DosLines({"0", "3", "", "", "30", "o'brien \x84mile", "", "", "1", "2400", "0"}));
  ASSERT_FALSE(w.Load());
  EXPECT_EQ(w.caller.FirstName, "O'BRIEN \x84MILE");
}

}  // namespace
}  // namespace varn::test
