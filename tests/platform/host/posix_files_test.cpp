// The machine's file system on a real directory tree.
#include "platform/host/files/posix_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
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

// The real host, counting the calls that look a path up and refusing the
// opens of one named file with an error of the test's choosing.
class CountingSys : public Sys {
 public:
  int lookups = 0;  // lstat, stat and directory listings
  std::map<std::string, int> opens;  // by the last component opened
  std::string refuse;                // a last component, exact
  int refuseWith = 0;

  int Open(const char* path, int flags, mode_t mode) override {
    const std::string name = fs::path(path).filename().string();
    ++opens[name];
    if (name == refuse) {
      errno = refuseWith;
      return -1;
    }
    return Sys::Open(path, flags, mode);
  }
  int Lstat(const char* path, struct stat* st) override {
    ++lookups;
    return Sys::Lstat(path, st);
  }
  int Stat(const char* path, struct stat* st) override {
    ++lookups;
    return Sys::Stat(path, st);
  }
  int ListDirectory(const char* path, std::vector<std::string>* names) override {
    ++lookups;
    return Sys::ListDirectory(path, names);
  }
};

TEST(PosixFiles, WhatStandsAtTheNameDecidesTheOpen) {
  TempDir dir;
  dir.Write("Lord/PLAYER.DAT", "p");
  fs::create_directory(dir / "Lord" / "node1.dat");
  ASSERT_EQ(::mkfifo((dir / "Lord" / "INFO.1").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", dir / "Lord" / "VARN.CFG");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir / "Lord" / "door.sys").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  CountingSys sys;
  sys.refuse = "JOUST.ANS";
  dir.Write("Lord/JOUST.ANS", "j");
  PosixFileSystem files("/nowhere/varn", sys);

  const struct {
    const char* name;
    OpenFailure failure;
    const char* reason;
  } cases[] = {
      {"player.dat", OpenFailure::kNone, ""},
      {"none.dat", OpenFailure::kMissing, "No such file or directory"},
      {"NODE1.DAT", OpenFailure::kNotRegular, "a directory"},
      {"info.1", OpenFailure::kNotRegular, "a FIFO"},
      {"varn.cfg", OpenFailure::kNotRegular, "a device"},
      {"DOOR.SYS", OpenFailure::kNotRegular, "not a regular file"},  // a socket will not open at all
      {"joust.ans", OpenFailure::kRefused, "Permission denied"},
  };
  // A FIFO opened the blocking way waits for a writer for ever: a hang here
  // ends the test binary instead of the run.
  ::alarm(10);
  for (const auto mode : {OpenMode::kRead, OpenMode::kReadWrite}) {
    for (const auto& c : cases) {
      sys.refuseWith = EACCES;
      const OpenResult r = files.TryOpen(dir.str() + "/lord/" + c.name, mode);
      EXPECT_EQ(r.failure, c.failure) << c.name;
      EXPECT_EQ(r.file != nullptr, c.failure == OpenFailure::kNone) << c.name;
      if (c.failure != OpenFailure::kNotRegular || mode == OpenMode::kRead)
        EXPECT_EQ(r.reason, c.reason) << c.name;
      else
        EXPECT_FALSE(r.reason.empty()) << c.name;
    }
  }
  ::alarm(0);
  ::close(sock);
  sys.refuseWith = EROFS;
  EXPECT_EQ(files.TryOpen(dir.str() + "/LORD/JOUST.ANS", OpenMode::kReadWrite).reason, "Read-only file system");
  EXPECT_EQ(files.Open(dir.str() + "/LORD/INFO.1", OpenMode::kRead), nullptr);
}

TEST(PosixFiles, DirectoriesAreLookedUpOnceAndTheFileAtEveryOpen) {
  TempDir dir;
  dir.Write("Lord/Data/Player.DAT", "one");
  CountingSys sys;
  PosixFileSystem files("/nowhere/varn", sys);
  const std::string path = dir.str() + "\\LORD\\DATA\\PLAYER.DAT";
  ASSERT_NE(files.Open(path, OpenMode::kRead), nullptr);
  const int firstLookups = sys.lookups;
  EXPECT_GT(firstLookups, 0);

  // Again: the directories are known; the name is looked up afresh.
  sys.lookups = 0;
  sys.opens.clear();
  ASSERT_NE(files.Open(path, OpenMode::kRead), nullptr);
  EXPECT_LT(sys.lookups, firstLookups);
  EXPECT_EQ(sys.lookups, 0) << "the spelling found last time is opened at once, the directories are known";
  EXPECT_EQ(sys.opens["PLAYER.DAT"] + sys.opens["Player.DAT"], 2) << "the name as written, then the entry";

  // A path written as it is on the disk is opened as it is: no lookup at all.
  dir.Write("lord/node1.dat", "n");
  sys.lookups = 0;
  sys.opens.clear();
  ASSERT_NE(files.Open(dir.str() + "/lord/node1.dat", OpenMode::kRead), nullptr);
  EXPECT_TRUE(files.FileExists(dir.str() + "/lord/node1.dat"));
  EXPECT_EQ(sys.lookups, 1) << "the presence test's stat, nothing else";
  EXPECT_EQ(sys.opens["node1.dat"], 1);
  EXPECT_EQ(files.Resolve(dir.str() + "/lord/NODE1.DAT"), dir.str() + "/lord/node1.dat");
  EXPECT_EQ(sys.lookups, 1 + 2) << "the name's own lookup only (as written, then a listing)";

  // Another node replaces, removes and recreates the file: each open sees what is there now.
  fs::remove(dir / "Lord/Data/Player.DAT");
  EXPECT_EQ(files.TryOpen(path, OpenMode::kRead).failure, OpenFailure::kMissing);
  EXPECT_FALSE(files.FileExists(path));
  dir.Write("Lord/Data/PLAYER.dat", "two");
  EXPECT_TRUE(files.FileExists(path));
  EXPECT_EQ(files.ReadWhole(path), "two");
  dir.Write("Lord/Data/PLAYER.DAT", "exact");
  EXPECT_EQ(files.ReadWhole(path), "exact") << "an exact match that appeared comes first";
  fs::remove(dir / "Lord/Data/PLAYER.DAT");
  fs::remove(dir / "Lord/Data/PLAYER.dat");
  EXPECT_FALSE(files.FileExists(path)) << "the spelling found before is not there any more";
  dir.Write("Lord/Data/player.Dat", "three");
  EXPECT_EQ(files.ReadWhole(path), "three");
  EXPECT_TRUE(files.FileExists(path));
}

TEST(PosixFiles, ADirectoryThatFailsIsLookedUpAgain) {
  TempDir dir;
  dir.Write("Lord/node1.dat", "old");
  CountingSys sys;
  PosixFileSystem files("/nowhere/varn", sys);
  const std::string path = dir.str() + "/LORD/NODE1.DAT";
  ASSERT_EQ(files.ReadWhole(path), "old");
  // The sysop moves LORD: the directory of that name now has another spelling.
  fs::rename(dir / "Lord", dir / "old-lord");
  dir.Write("lord/Node1.Dat", "new");
  EXPECT_EQ(files.ReadWhole(path), "new");
  EXPECT_TRUE(files.FileExists(path));
  EXPECT_EQ(files.Resolve(path), dir.str() + "/lord/Node1.Dat");
  EXPECT_NE(files.Open(dir.str() + "/LORD/NEW.DAT", OpenMode::kCreate), nullptr);
  EXPECT_TRUE(fs::exists(dir / "lord/NEW.DAT"));
  // A directory missing at first is not remembered as missing.
  const std::string later = dir.str() + "/LATER/x.dat";
  EXPECT_FALSE(files.FileExists(later));
  dir.Write("Later/X.DAT", "x");
  EXPECT_EQ(files.ReadWhole(later), "x");
}

TEST(PosixFiles, ShownPathsKeepOneKindOfSeparator) {
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/home/bbs/lord\\node2.dat", "/home/bbs/lord/node2.dat"},
      {"lord/a\\b\\PLAYER.DAT", "lord/a/b/PLAYER.DAT"},
      {"C:\\LORD\\NODE1.DAT", "C:\\LORD\\NODE1.DAT"},
      {"INFO.1", "INFO.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownPath(c.path), c.shown) << c.path;
}

}  // namespace
}  // namespace varn::host
