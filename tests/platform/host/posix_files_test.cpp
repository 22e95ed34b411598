// The machine's file system on a real directory tree.
#include "platform/host/posix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/test_machine.h"

namespace varn::host {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(PosixFiles, ComponentsMatchWithoutRegardToCase) {
  TempDir dir;
  dir.Write("Lord/Data/Player.DAT", "p");
  dir.Write("Lord/node1.dat", "n");
  PosixFileSystem files("/nowhere/varn");
  struct Case {
    std::string dosPath;
    std::string resolved;  // relative to the directory
  };
  const Case cases[] = {
      {"\\LORD\\DATA\\PLAYER.DAT", "Lord/Data/Player.DAT"},
      {"/lord/data/player.dat", "Lord/Data/Player.DAT"},
      {"\\Lord\\NODE1.DAT", "Lord/node1.dat"},
      {"\\lord\\missing\\new.dat", "Lord/missing/new.dat"},
      {"\\lord\\..\\LORD\\node1.dat", "Lord/../Lord/node1.dat"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(files.Resolve(dir.str() + c.dosPath), dir.str() + "/" + c.resolved) << c.dosPath;
  EXPECT_EQ(files.ReadWhole(dir.str() + "\\LORD\\DATA\\PLAYER.DAT"), "p");
}

TEST(PosixFiles, AnExactMatchComesFirst) {
  TempDir dir;
  dir.Write("data.txt", "lower");
  dir.Write("DATA.TXT", "upper");
  PosixFileSystem files("/nowhere/varn");
  EXPECT_EQ(files.ReadWhole(dir.str() + "/DATA.TXT"), "upper");
  EXPECT_EQ(files.ReadWhole(dir.str() + "/data.txt"), "lower");
  const auto either = files.ReadWhole(dir.str() + "/Data.Txt");
  EXPECT_TRUE(either == "upper" || either == "lower");
}

TEST(PosixFiles, NewFilesTakeTheNameAsWritten) {
  TempDir dir;
  fs::create_directory(dir / "Lord");
  PosixFileSystem files("/nowhere/varn");
  ASSERT_NE(files.Open(dir.str() + "\\lord\\VarnA.Dat", OpenMode::kCreate), nullptr);
  ASSERT_TRUE(files.ReplaceWhole(dir.str() + "\\LORD\\Varn.Cfg", "x\r\n"));
  EXPECT_EQ(Entries(dir / "Lord"), (std::set<std::string>{"VarnA.Dat", "Varn.Cfg"}));
  // Written again under another spelling: the existing file is replaced, no twin appears.
  ASSERT_TRUE(files.ReplaceWhole(dir.str() + "\\LORD\\VARN.CFG", "y\r\n"));
  EXPECT_EQ(Entries(dir / "Lord"), (std::set<std::string>{"VarnA.Dat", "Varn.Cfg"}));
  EXPECT_EQ(dir.Read("Lord/Varn.Cfg"), "y\r\n");
}

TEST(PosixFiles, FileExistsIsForFilesOnly) {
  TempDir dir;
  dir.Write("Game/VARN.CFG", "");
  PosixFileSystem files("/nowhere/varn");
  EXPECT_TRUE(files.FileExists(dir.str() + "/game/varn.cfg"));
  EXPECT_FALSE(files.FileExists(dir.str() + "/game")) << "a directory is not a file";
  EXPECT_TRUE(files.DirectoryExists(dir.str() + "/GAME"));
  EXPECT_FALSE(files.FileExists(dir.str() + "/game/none.cfg"));
  EXPECT_EQ(files.Open(dir.str() + "/game", OpenMode::kRead), nullptr)
      << "a directory does not open as a file";
}

TEST(PosixFiles, ProgramPathDropsEightToTheDirectory) {
  struct Case {
    const char* executable;
    const char* directory;
  };
  const Case cases[] = {
      {"/opt/varn/varn", "/opt/varn/"},
      {"/srv/bbs/doors/varnholt/varncfg", "/srv/bbs/doors/varnholt/"},
      {"/varn", "/"},
      {"varn", "./"},
  };
  for (const auto& c : cases) {
    PosixFileSystem files(c.executable);
    const std::string path = files.ProgramPath();
    ASSERT_GE(path.size(), 8u) << c.executable;
    EXPECT_EQ(path.substr(0, path.size() - 8), c.directory) << c.executable;
  }
}

TEST(PosixFiles, ReplaceWholeLeavesTheNewFileOrTheOld) {
  TempDir dir;
  dir.Write("VARN.CFG", "old\r\n");
  ::chmod((dir / "VARN.CFG").c_str(), 0600);
  PosixFileSystem files("/nowhere/varn");
  ASSERT_TRUE(files.ReplaceWhole(dir.str() + "/varn.cfg", "new\r\n"));
  EXPECT_EQ(dir.Read("VARN.CFG"), "new\r\n");
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"VARN.CFG"}) << "nothing left beside it";
  EXPECT_EQ(fs::status(dir / "VARN.CFG").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write)
      << "the old file's permissions are kept";
  EXPECT_FALSE(files.ReplaceWhole(dir.str() + "/nodir/VARN.CFG", "x")) << "no directory to write in";
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"VARN.CFG"});
}

TEST(PosixFiles, RecordsAtAnOffsetReportShortReadsAndFailedWrites) {
  TempDir dir;
  dir.Write("PLAYER.DAT", "0123456789");
  PosixFileSystem files("/nowhere/varn");
  auto file = files.Open(dir.str() + "/player.dat", OpenMode::kReadWrite);
  ASSERT_NE(file, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(file->ReadAt(0, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file->ReadAt(6, buffer, 8), 4u) << "short at the end";
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file->ReadAt(10, buffer, 8), 0u);
  EXPECT_EQ(file->ReadAt(50, buffer, 8), 0u);
  EXPECT_TRUE(file->WriteAt(2, "ab", 2));
  EXPECT_TRUE(file->WriteAt(10, "XY", 2)) << "appending a record";
  EXPECT_FALSE(file->WriteAt(-1, "no", 2));
  EXPECT_EQ(file->Size(), 12);
  EXPECT_TRUE(file->Sync());
  file.reset();
  EXPECT_EQ(dir.Read("PLAYER.DAT"), "01ab456789XY");

  auto readOnly = files.Open(dir.str() + "/PLAYER.DAT", OpenMode::kRead);
  ASSERT_NE(readOnly, nullptr);
  EXPECT_FALSE(readOnly->WriteAt(0, "zz", 2)) << "a file opened to read refuses writes";
  EXPECT_EQ(files.Open(dir.str() + "/NONE.DAT", OpenMode::kRead), nullptr);
  EXPECT_EQ(files.Open(dir.str() + "/NONE.DAT", OpenMode::kReadWrite), nullptr)
      << "read-write does not create";
}

TEST(PosixFiles, CurrentDirectoryAndRelativePaths) {
  TempDir dir(/*chdir=*/true);
  dir.Write("INFO.1", "1\r\n");
  PosixFileSystem files("/nowhere/varn");
  EXPECT_EQ(fs::canonical(files.CurrentDirectory()), fs::canonical(dir.path()));
  EXPECT_TRUE(files.FileExists("info.1"));
  EXPECT_EQ(files.ReadWhole(".\\Info.1"), "1\r\n");
  EXPECT_TRUE(files.Remove("INFO.1"));
  EXPECT_FALSE(files.FileExists("info.1"));
}

}  // namespace
}  // namespace varn::host
