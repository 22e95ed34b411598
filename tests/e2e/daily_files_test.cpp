// The real varn and a VARN.DAT made read-only while a caller plays (the sysop's
// chmod; for root, who may write any mode, the file made immutable): the Quit
// ends with a run-time error naming the file and why, and every mark in it
// stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "e2e/game_process.h"
#include "game/visit_record.h"

namespace varn::test {
namespace {

std::uint32_t Today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return DayStamp(Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday});
}

// Makes a file read-only for whoever runs the test, and writable again when it goes.
class ReadOnly {
 public:
  explicit ReadOnly(std::filesystem::path path) : path_(std::move(path)) {
    ::chmod(path_.c_str(), 0444);
    if (Writable()) SetImmutable(true);  // root: the mode does not stop it
  }
  ~ReadOnly() {
    if (immutable_) SetImmutable(false);
    ::chmod(path_.c_str(), 0644);
  }
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;
  bool Writable() const {
    const int fd = ::open(path_.c_str(), O_RDWR);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }

 private:
  void SetImmutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) immutable_ = on;
    }
    ::close(fd);
  }
  std::filesystem::path path_;
  bool immutable_ = false;
};

TEST(DailyFilesEndToEnd, AVisitFileMadeReadOnlyDuringTheSessionKeepsEveryMarkAtQuit) {
  DemoInstallation lord("--player=1 --remote");
  WriteFileBytes(lord.GameDir() / kDayFileName, std::to_string(Today()) + "\r\n");
  VisitRecord visits;
  visits.directory = "C:\\LORD\\";
  for (int other : {0, 7, 149}) visits.VisitedToday[static_cast<std::size_t>(other)] = VisitRecord::kVisited;
  WriteFileBytes(lord.GameDir() / kVisitFileName, visits.Encode());
  const std::string before = visits.Encode();

  VarnProcess varn(lord.LordDir(), {});
  ASSERT_TRUE(varn.WaitFor("(D,M,T,Q)")) << varn.errors();
  const ReadOnly readOnly(lord.GameDir() / kVisitFileName);
  if (readOnly.Writable()) GTEST_SKIP() << "cannot make a file read-only here (no chmod or immutable flag)";
  varn.Send("Q");
  EXPECT_EQ(varn.Wait(), 2) << varn.errors();
  EXPECT_NE(varn.errors().find("Runtime error: VARN.DAT: cannot be opened for writing ("), std::string::npos)
      << varn.errors();
  EXPECT_EQ(ReadFileBytes(lord.GameDir() / kVisitFileName), before);
  // No file was made beside it either.
  for (const auto& entry : std::filesystem::directory_iterator(lord.GameDir()))
    EXPECT_EQ(entry.path().filename().string().find(".new~"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace varn::test
