// PLAYER.DAT records: LORD's offsets, awards that stop at the field's largest
// value, and a file in which only the caller's 236 bytes ever change.
#include "game/player_record.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/files.h"
#include "platform/program_end.h"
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

TEST(PlayerFile, LoadsAndSavesOnlyTheCallersRecord) {
  test::TestMachine m;
  test::TempDir dir;
  const std::string original = Filler(236 * 4);
  dir.Write("PLAYER.DAT", original);
  auto file = PlayerFile::Open(*m, (dir / "player.dat").string(), 2);
  ASSERT_TRUE(file);
  PlayerRecord record = file->Load();
  EXPECT_EQ(record.ToBytes(), original.substr(472, 236));
  AddGems(record, 3);
  file->Save(record);
  const std::string after = dir.Read("PLAYER.DAT");
  ASSERT_EQ(after.size(), original.size());
  EXPECT_EQ(after.substr(0, 472), original.substr(0, 472));
  EXPECT_EQ(after.substr(472, 236), record.ToBytes());
  EXPECT_EQ(after.substr(708), original.substr(708));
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

// A disk that takes no more: every write fails.
class FullDisk : public File {
 public:
  std::size_t ReadAt(std::int64_t, void*, std::size_t) override { return 0; }
  bool WriteAt(std::int64_t, const void*, std::size_t) override { return false; }
  std::int64_t Size() override { return 0; }
  bool Sync() override { return false; }
};

TEST(PlayerFile, FailedWriteIsARuntimeErrorNamingTheRecord) {
  PlayerFile file(std::make_unique<FullDisk>(), 7);
  try {
    file.Save(PlayerRecord{});
    ADD_FAILURE() << "a failed write went unnoticed";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.File(), "PLAYER.DAT");
    EXPECT_EQ(error.Failure(), "record 7: write failed");
  }
}

TEST(PlayerFile, MissingFileGivesNoFile) {
  test::TestMachine m;
  test::TempDir dir;
  EXPECT_FALSE(PlayerFile::Open(*m, (dir / "PLAYER.DAT").string(), 0));
}

}  // namespace
}  // namespace varn
