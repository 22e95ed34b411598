// PLAYER.DAT records: LORD's offsets, awards that stop at the field's largest
// value, and a file in which only the caller's 236 bytes ever change.
#include "game/player_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <vector>

#include "platform/dos/files.h"
#include "platform/host/files/posix_files.h"
#include "platform/host/session/sys.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "support/test_machine.h"

namespace varn {
namespace {

std::string Filler(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return bytes;
}

TEST(PlayerRecord, FieldsSitAtLordsOffsetsLittleEndian) {
  PlayerRecord record;
  record.SetGold(0x11223344);
  record.SetLevel(-2);
  record.SetGems(0xA1B2);
  record.SetClass(3);
  record.SetSkillUses(PlayerRecord::kThievingUsesOffset, -1);
  const std::string bytes = record.ToBytes();
  ASSERT_EQ(bytes.size(), 236u);
  EXPECT_EQ(bytes.substr(109, 4), std::string("\x44\x33\x22\x11", 4));
  EXPECT_EQ(bytes.substr(127, 2), std::string("\xFE\xFF", 2));
  EXPECT_EQ(bytes.substr(156, 2), std::string("\xB2\xA1", 2));
  EXPECT_EQ(bytes[179], 3);
  EXPECT_EQ(static_cast<unsigned char>(bytes[216]), 0xFF);
  EXPECT_EQ(record.Level(), -2);
}

TEST(PlayerRecord, AwardsSaturateAndTouchOnlyTheirField) {
  struct Case {
    const char* name;
    void (*award)(PlayerRecord&);
    void (*set)(PlayerRecord&);
    std::size_t offset, width;
    std::string expected;  // the field's bytes afterwards
  };
  const Case cases[] = {
      {"gems 10 + 2", [](PlayerRecord& r) { AddGems(r, 2); }, [](PlayerRecord& r) { r.SetGems(10); }, 156, 2,
       std::string("\x0C\x00", 2)},
      {"gems 65534 + 4 stops at 65535", [](PlayerRecord& r) { AddGems(r, 4); },
       [](PlayerRecord& r) { r.SetGems(65534); }, 156, 2, std::string("\xFF\xFF", 2)},
      {"gold near 2^31 stops at 2^31-1", [](PlayerRecord& r) { AddGold(r, 4000); },
       [](PlayerRecord& r) { r.SetGold(std::numeric_limits<std::int32_t>::max() - 100); }, 109, 4,
       std::string("\xFF\xFF\xFF\x7F", 4)},
      {"gold 1000 + 600", [](PlayerRecord& r) { AddGold(r, 600); }, [](PlayerRecord& r) { r.SetGold(1000); },
       109, 4, std::string("\x40\x06\x00\x00", 4)},
      {"skill uses 127 stay 127",
       [](PlayerRecord& r) { AddSkillUse(r, PlayerRecord::kDeathKnightUsesOffset); },
       [](PlayerRecord& r) { r.SetSkillUses(PlayerRecord::kDeathKnightUsesOffset, 127); }, 214, 1,
       std::string("\x7F", 1)},
      {"skill uses 5 become 6", [](PlayerRecord& r) { AddSkillUse(r, PlayerRecord::kMysticalUsesOffset); },
       [](PlayerRecord& r) { r.SetSkillUses(PlayerRecord::kMysticalUsesOffset, 5); }, 215, 1,
       std::string("\x06", 1)},
  };
  for (const Case& c : cases) {
    PlayerRecord record = PlayerRecord::FromBytes(Filler(236));
    c.set(record);
    const std::string before = record.ToBytes();
    c.award(record);
    const std::string after = record.ToBytes();
    EXPECT_EQ(after.substr(c.offset, c.width), c.expected) << c.name;
    EXPECT_EQ(after.substr(0, c.offset), before.substr(0, c.offset)) << c.name;
    EXPECT_EQ(after.substr(c.offset + c.width), before.substr(c.offset + c.width)) << c.name;
  }
}

// The real file system over a Sys that notes each pwrite and can fail them.
class WriteWatch : public host::Sys {
 public:
  struct Write {
    off_t offset;
    std::size_t count;
  };
  ssize_t Pwrite(int fd, const void* data, std::size_t count, off_t offset) override {
    writes.push_back({offset, count});
    if (failWith != 0) {
      errno = failWith;
      return -1;
    }
    return host::Sys::Pwrite(fd, data, count, offset);
  }
  std::vector<Write> writes;
  int failWith = 0;
};

Machine MachineOver(host::Sys& sys) {
  return Machine(std::make_unique<ManualClock>(Date{2026, 12, 22}, TimeOfDay{12, 0, 0, 0}),
                 std::make_unique<host::PosixFileSystem>("/nowhere/varn", sys));
}

TEST(PlayerFile, AwardGoesIntoTheRecordAsItIsOnDiskNowWritingOnlyItsBytes) {
  constexpr std::size_t kAt = 472;  // record 2
  struct Case {
    const char* name;
    Award award;
    // What another program (LORD) does to the record between load and save.
    void (*meanwhile)(PlayerRecord&);
    void (*expected)(PlayerRecord&);  // applied to the record as changed meanwhile
    std::size_t writtenAt, writtenBytes;
  };
  const Case cases[] = {
      {"gold on gold spent meanwhile", Award{600}, [](PlayerRecord& r) { r.SetGold(50); },
       [](PlayerRecord& r) { r.SetGold(650); }, 109, 2},
      {"gold on a name changed meanwhile", Award{600}, [](PlayerRecord& r) { r.data()[3] = 'X'; },
       [](PlayerRecord& r) { r.SetGold(r.Gold() + 600); }, 109, 2},
      {"gold stops at its ceiling", Award{4000},
       [](PlayerRecord& r) { r.SetGold(std::numeric_limits<std::int32_t>::max() - 10); },
       [](PlayerRecord& r) { r.SetGold(std::numeric_limits<std::int32_t>::max()); }, 109, 1},
      {"gems on gems found meanwhile", Award{0, 3}, [](PlayerRecord& r) { r.SetGems(40); },
       [](PlayerRecord& r) { r.SetGems(43); }, 156, 1},
      {"gems at their ceiling write nothing", Award{0, 4}, [](PlayerRecord& r) { r.SetGems(65535); },
       [](PlayerRecord&) {}, 0, 0},
      {"a skill use on uses spent meanwhile", Award{0, 0, PlayerRecord::kThievingUsesOffset},
       [](PlayerRecord& r) { r.SetSkillUses(PlayerRecord::kThievingUsesOffset, 2); },
       [](PlayerRecord& r) { r.SetSkillUses(PlayerRecord::kThievingUsesOffset, 3); }, 216, 1},
  };
  for (const Case& c : cases) {
    WriteWatch sys;
    Machine m = MachineOver(sys);
    test::TempDir dir;
    PlayerRecord mine = PlayerRecord::FromBytes(Filler(236));
    mine.SetGold(1000);
    std::string original = Filler(236 * 4);
    original.replace(kAt, 236, mine.ToBytes());
    dir.Write("PLAYER.DAT", original);
    auto file = PlayerFile::Open(m, (dir / "player.dat").string(), 2);
    ASSERT_TRUE(file) << c.name;
    ASSERT_EQ(file->Load().ToBytes(), mine.ToBytes()) << c.name;
    PlayerRecord changed = mine;
    c.meanwhile(changed);
    std::string onDisk = original;
    onDisk.replace(kAt, 236, changed.ToBytes());
    dir.Write("PLAYER.DAT", onDisk);  // in place, as LORD writes
    PlayerRecord want = changed;
    c.expected(want);

    const PlayerRecord saved = file->SaveAward(c.award);
    EXPECT_EQ(saved.ToBytes(), want.ToBytes()) << c.name;
    std::string expectedFile = onDisk;
    expectedFile.replace(kAt, 236, want.ToBytes());
    EXPECT_EQ(dir.Read("PLAYER.DAT"), expectedFile) << c.name;
    // Only the award's bytes went to the disk: what LORD changed elsewhere in
    // the record is never written back.
    if (c.writtenBytes == 0) {
      EXPECT_TRUE(sys.writes.empty()) << c.name;
    } else {
      ASSERT_EQ(sys.writes.size(), 1u) << c.name;
      EXPECT_EQ(static_cast<std::size_t>(sys.writes[0].offset), kAt + c.writtenAt) << c.name;
      EXPECT_EQ(sys.writes[0].count, c.writtenBytes) << c.name;
    }
  }
}

TEST(PlayerFile, AwardAfterTheFileWasReplacedGoesToTheFileThatIsThere) {
  test::TestMachine m;
  test::TempDir dir;
  const std::string original = Filler(236 * 4);
  dir.Write("PLAYER.DAT", original);
  auto file = PlayerFile::Open(*m, (dir / "PLAYER.DAT").string(), 1);
  ASSERT_TRUE(file);
  file->Load();
  // A maintenance tool writes a new PLAYER.DAT beside and renames it over;
  // the old file is kept under another name to see that it gets nothing.
  std::filesystem::create_hard_link(dir / "PLAYER.DAT", dir / "OLD.DAT");
  const std::string fresh = Filler(236 * 5).substr(236);
  dir.Write("NEW.DAT", fresh);
  std::filesystem::rename(dir / "NEW.DAT", dir / "PLAYER.DAT");

  file->SaveAward(Award{0, 2});
  PlayerRecord want = PlayerRecord::FromBytes(fresh.substr(236, 236));
  AddGems(want, 2);
  std::string expected = fresh;
  expected.replace(236, 236, want.ToBytes());
  EXPECT_EQ(dir.Read("PLAYER.DAT"), expected);
  EXPECT_EQ(dir.Read("OLD.DAT"), original);
}

TEST(PlayerFile, RecordBeyondTheEndOrNegativeIsARuntimeErrorNamingTheRecord) {
  struct Case {
    std::int16_t index;
    std::size_t fileSize;
  };
  const Case cases[] = {{4, 236 * 4}, {3, 236 * 4 - 1}, {-1, 236 * 4}, {0, 0}};
  for (const Case& c : cases) {
    test::TestMachine m;
    test::TempDir dir;
    dir.Write("PLAYER.DAT", Filler(c.fileSize));
    auto file = PlayerFile::Open(*m, (dir / "PLAYER.DAT").string(), c.index);
    ASSERT_TRUE(file);
    try {
      file->Load();
      ADD_FAILURE() << "record " << c.index << " of a " << c.fileSize << "-byte file loaded";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.File(), "PLAYER.DAT");
      EXPECT_NE(error.Failure().find("record " + std::to_string(c.index)), std::string::npos)
          << error.Failure();
    }
    EXPECT_EQ(dir.Read("PLAYER.DAT"), Filler(c.fileSize)) << "index " << c.index;
  }
}

TEST(PlayerFile, FailedWriteIsARuntimeErrorNamingTheRecordAndLeavesTheFile) {
  struct Case {
    const char* name;
    int error;
  };
  for (const Case& c : {Case{"disk full", ENOSPC}, Case{"I/O error", EIO}}) {
    WriteWatch sys;
    sys.failWith = c.error;
    Machine m = MachineOver(sys);
    test::TempDir dir;
    const std::string original = Filler(236 * 8);
    dir.Write("PLAYER.DAT", original);
    auto file = PlayerFile::Open(m, (dir / "PLAYER.DAT").string(), 7);
    ASSERT_TRUE(file);
    try {
      file->SaveAward(Award{0, 2});
      ADD_FAILURE() << c.name << ": a failed write went unnoticed";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.File(), "PLAYER.DAT") << c.name;
      EXPECT_EQ(error.Failure(), "record 7: write failed") << c.name;
    }
    EXPECT_EQ(dir.Read("PLAYER.DAT"), original) << c.name;
  }
}

TEST(PlayerFile, AwardWhenTheFileIsGoneIsARuntimeError) {
  test::TestMachine m;
  test::TempDir dir;
  dir.Write("PLAYER.DAT", Filler(236 * 2));
  auto file = PlayerFile::Open(*m, (dir / "PLAYER.DAT").string(), 1);
  ASSERT_TRUE(file);
  file->Load();
  std::filesystem::remove(dir / "PLAYER.DAT");
  try {
    file->SaveAward(Award{600});
    ADD_FAILURE() << "an award to a file that is gone was reported saved";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.File(), "PLAYER.DAT");
    EXPECT_EQ(error.Failure(), "record 1: cannot be opened for writing (No such file or directory)");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "PLAYER.DAT"));
}

TEST(PlayerFile, MissingFileGivesNoFile) {
  test::TestMachine m;
  test::TempDir dir;
  EXPECT_FALSE(PlayerFile::Open(*m, (dir / "PLAYER.DAT").string(), 0));
}

}  // namespace
}  // namespace varn
