// The Linux file system under injected faults: a whole-file replacement either
// lands whole or leaves the old file as it was; record writes and reads ride
// over EINTR and short transfers, and a record write that fails leaves the old
// record; a file that vanishes after the presence test
// is simply not opened.
#include <gtest/gtest.h>

#include <filesystem>

#include "faults/fault_sys.h"
#include "platform/host/files/posix_files.h"
#include "support/test_machine.h"

namespace varn::faults {
namespace {

using test::TempDir;

constexpr std::string_view kOld = "OLD BBS\r\nOld Sysop\r\nC:\\LORD\\\r\nC:\\VARN\\\r\n";
constexpr std::string_view kNew = "New BBS\r\nNew Sysop\r\n/srv/lord/\r\n/srv/varn/\r\n";

// Only VARN.CFG and its replacement live in the directory, so a fault with no
// file name lands on one of them.
std::size_t EntriesIn(const TempDir& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
  return n;
}

TEST(ReplaceWholeUnderFaults, LandsWholeOrLeavesTheOldFile) {
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    bool replaced;
  };
  const Case cases[] = {
      {"EINTR on the first write", {{Call::kWrite, "", -1, 1, false, Effect::kError, EINTR}}, true},
      {"every write short by all but 3 bytes", {{Call::kWrite, "", -1, 1, true, Effect::kShort, 0, 3}}, true},
      {"EINTR on the open", {{Call::kOpen, "", -1, 1, false, Effect::kError, EINTR}}, true},
      {"EINTR at fsync", {{Call::kFsync, "", -1, 1, false, Effect::kError, EINTR}}, true},
      {"disk full on the first write", {{Call::kWrite, "", -1, 1, false, Effect::kError, ENOSPC}}, false},
      {"short write, then disk full",
       {{Call::kWrite, "", -1, 1, false, Effect::kShort, 0, 5},
        {Call::kWrite, "", -1, 2, false, Effect::kError, ENOSPC}},
       false},
      {"disk full at fsync", {{Call::kFsync, "", -1, 1, false, Effect::kError, ENOSPC}}, false},
      {"I/O error at close", {{Call::kClose, "", -1, 1, false, Effect::kError, EIO}}, false},
      {"rename refused", {{Call::kRename, "VARN.CFG", -1, 1, false, Effect::kError, EIO}}, false},
      {"no room for the new file", {{Call::kOpen, "", -1, 1, true, Effect::kError, ENOSPC}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("VARN.CFG", std::string(kOld));
    FaultSys sys;
    for (const Fault& f : c.faults) sys.Add(f);
    host::PosixFileSystem files("/nowhere/varn", sys);

    const bool ok = files.ReplaceWhole(dir.str() + "/varn.cfg", kNew);

    EXPECT_TRUE(sys.Fired());
    EXPECT_EQ(ok, c.replaced);
    EXPECT_EQ(dir.Read("VARN.CFG"), std::string(c.replaced ? kNew : kOld));
    EXPECT_EQ(EntriesIn(dir), 1u) << "a half-written replacement was left behind";
  }
}

TEST(RecordIoUnderFaults, WritesAndReadsRideOverInterruptions) {
  struct Case {
    const char* name;
    Fault fault;
    bool written;
  };
  const std::string record(236, 'R');
  const Case cases[] = {
      {"EINTR", {Call::kPwrite, "PLAYER.DAT", -1, 1, false, Effect::kError, EINTR}, true},
      {"short writes of 7 bytes", {Call::kPwrite, "PLAYER.DAT", -1, 1, true, Effect::kShort, 0, 7}, true},
      {"disk full", {Call::kPwrite, "PLAYER.DAT", -1, 1, false, Effect::kError, ENOSPC}, false},
      {"I/O error after a short write",
       {Call::kPwrite, "PLAYER.DAT", -1, 2, false, Effect::kError, EIO},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("PLAYER.DAT", std::string(236 * 3, 'o'));
    FaultSys sys;
    sys.Add(c.fault);
    if (c.fault.nth == 2) sys.Add({Call::kPwrite, "PLAYER.DAT", -1, 1, false, Effect::kShort, 0, 100});
    host::PosixFileSystem files("/nowhere/varn", sys);

    auto file = files.Open(dir.str() + "/player.dat", OpenMode::kReadWrite);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->WriteAt(236, record.data(), record.size()), c.written);
    EXPECT_TRUE(sys.Fired());
    const std::string after = dir.Read("PLAYER.DAT");
    ASSERT_EQ(after.size(), 236u * 3) << "the file changed size";
    EXPECT_EQ(after.substr(0, 236), std::string(236, 'o')) << "the record before was touched";
    EXPECT_EQ(after.substr(472), std::string(236, 'o')) << "the record after was touched";
    // A failed write must not leave a record half new and half old.
    EXPECT_EQ(after.substr(236, 236), c.written ? record : std::string(236, 'o'));
  }

  {
    SCOPED_TRACE("a new record at the end, disk full half-way");
    TempDir dir;
    dir.Write("PLAYER.DAT", std::string(236, 'o'));
    FaultSys sys;
    sys.Add({Call::kPwrite, "PLAYER.DAT", -1, 1, false, Effect::kShort, 0, 50});
    sys.Add({Call::kPwrite, "PLAYER.DAT", -1, 2, false, Effect::kError, ENOSPC});
    host::PosixFileSystem files("/nowhere/varn", sys);
    auto file = files.Open(dir.str() + "/PLAYER.DAT", OpenMode::kReadWrite);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->WriteAt(236, record.data(), record.size()));
    EXPECT_EQ(dir.Read("PLAYER.DAT"), std::string(236, 'o')) << "a torn record was left at the end";
  }

  for (const Effect effect : {Effect::kError, Effect::kShort}) {
    SCOPED_TRACE(effect == Effect::kError ? "read EINTR" : "reads of 1 byte");
    TempDir dir;
    std::string contents;
    for (int i = 0; i < 700; ++i) contents.push_back(static_cast<char>(i * 7));
    dir.Write("PLAYER.DAT", contents);
    FaultSys sys;
    // EINTR is transient (once); short reads go on for the whole record.
    sys.Add({Call::kPread, "PLAYER.DAT", -1, 1, effect == Effect::kShort, effect, EINTR, 1});
    host::PosixFileSystem files("/nowhere/varn", sys);
    auto file = files.Open(dir.str() + "/PLAYER.DAT", OpenMode::kRead);
    ASSERT_NE(file, nullptr);
    std::string back(236, '\0');
    ASSERT_EQ(file->ReadAt(236, back.data(), back.size()), 236u);
    EXPECT_EQ(back, contents.substr(236, 236));
  }
}

TEST(VanishingFiles, PresenceTestThenNothingToOpen) {
  for (const char* name : {"VARN.CFG", "INFO.1", "3RDPARTY.DAT"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    dir.Write(name, "x\r\n");
    FaultSys sys;
    sys.Add({Call::kStat, name, -1, 1, false, Effect::kVanish});
    host::PosixFileSystem files("/nowhere/varn", sys);
    const std::string path = dir.str() + "/" + name;
    EXPECT_TRUE(files.FileExists(path));
    EXPECT_EQ(files.Open(path, OpenMode::kRead), nullptr);
    EXPECT_FALSE(files.ReadWhole(path).has_value());
  }
}

}  // namespace
}  // namespace varn::faults
