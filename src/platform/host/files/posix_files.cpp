#include "platform/host/files/posix_files.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/text_case.h"

namespace varn::host {

namespace {

// Temporary files beside a file being replaced: "<name>.new~" and letters
// drawn at random.
constexpr const char* kTempInfix = ".new~";
constexpr char kTempLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kTempNameLetters = 10;
constexpr int kTempNameAttempts = 100;
// A temporary file untouched this long is a dead run's leftover.
constexpr time_t kStaleTempSeconds = 60 * 60;
constexpr int kMaxLinkHops = 40;  // the kernel's own limit (ELOOP)

// fsync(2) interrupted by a signal has not failed: it is asked again.
bool SyncRetrying(Sys& sys, int fd) {
  int result;
  do {
    result = sys.Fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

class PosixFile : public File {
 public:
  PosixFile(Sys& sys, int fd) : sys_(sys), fd_(fd) {}
  ~PosixFile() override { sys_.Close(fd_); }

  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) override {
    std::size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    readFailure_.clear();
    if (offset < 0) {
      readFailure_ = std::strerror(EINVAL);
      return 0;
    }
    while (done < count) {
      const ssize_t n = sys_.Pread(fd_, p + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) readFailure_ = std::strerror(errno);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }
  std::string ReadFailure() const override { return readFailure_; }
  bool WriteAt(std::int64_t offset, const void* data, std::size_t count) override {
    if (offset < 0) return false;
    // A write can fail after part of it landed (a full disk, an I/O error):
    // keep what it covers, so a failed record write leaves the old record
    // rather than one half new and half old.
    const std::int64_t oldSize = Size();
    std::string old(count, '\0');
    old.resize(ReadAt(offset, old.data(), count));
    // Old bytes that cannot be read could not be put back: nothing is written.
    if (!readFailure_.empty()) return false;
    if (PwriteAll(sys_, fd_, data, count, static_cast<off_t>(offset))) return true;
    PwriteAll(sys_, fd_, old.data(), old.size(), static_cast<off_t>(offset));
    if (oldSize >= 0 && oldSize < offset + static_cast<std::int64_t>(count)) sys_.Ftruncate(fd_, static_cast<off_t>(oldSize));
    return false;
  }
  std::int64_t Size() override {
    struct stat st{};
    return sys_.Fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
  }
  bool Sync() override { return SyncRetrying(sys_, fd_); }
  LockResult Lock(std::int64_t offset, std::int64_t length, LockWait wait) override {
    return SetLock(F_WRLCK, offset, length, wait);
  }
  void Unlock(std::int64_t offset, std::int64_t length) override {
    SetLock(F_UNLCK, offset, length, LockWait::kNoWait);
  }
  std::int64_t LockHolder(std::int64_t offset, std::int64_t length) override {
    for (const int command : {F_OFD_GETLK, F_GETLK}) {
      struct flock range{};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_start = static_cast<off_t>(offset);
      range.l_len = static_cast<off_t>(length);
      if (sys_.LockControl(fd_, command, &range) != 0) {
        if (errno == EINVAL && command == F_OFD_GETLK) continue;  // a kernel without them
        return -1;
      }
      if (range.l_type == F_UNLCK) return 0;
      return range.l_pid > 0 ? static_cast<std::int64_t>(range.l_pid) : -1;
    }
    return -1;
  }

 private:
  // Locks of the open file description (F_OFD_*), so that no close of another
  // descriptor of the file, in this process, drops them; a kernel without them
  // gets the process's locks, which hold as long as this descriptor is the
  // only one the program keeps on the file.
  LockResult SetLock(short type, std::int64_t offset, std::int64_t length, LockWait wait) {
    bool ofd = true;
    for (;;) {
      struct flock range{};
      range.l_type = type;
      range.l_whence = SEEK_SET;
      range.l_start = static_cast<off_t>(offset);
      range.l_len = static_cast<off_t>(length);
      (void)wait;  // never a blocking wait (see LockWait)
      const int command = ofd ? F_OFD_SETLK : F_SETLK;
      if (sys_.LockControl(fd_, command, &range) == 0) return LockResult::kHeld;
      if (errno == EINTR) continue;
      if (errno == EACCES || errno == EAGAIN) return LockResult::kBusy;
      if (errno == EINVAL && ofd) {
        ofd = false;
        continue;
      }
      return LockResult::kFailed;
    }
  }

  Sys& sys_;
  int fd_;
  std::string readFailure_;
};

// fsync(2) of a directory (dir "" or ending in '/'). A directory that cannot
// be opened for reading, or a file system that does not sync directories
// (EINVAL), leaves it to the file system; a sync that fails is a failure.
bool SyncDirectory(Sys& sys, const std::string& dir) {
  // Named without its last '/', as the directory's own entry is.
  const std::string path = dir.empty() ? "." : dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
  int fd;
  do {
    fd = sys.Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return true;
  const bool synced = SyncRetrying(sys, fd) || errno == EINVAL;
  sys.Close(fd);
  return synced;
}

// The file a path finally names, symbolic links followed (a relative target
// from the link's own directory); a dangling link names the file it would make.
std::string FollowLinks(Sys& sys, std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st{};
    if (sys.Lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buffer[PATH_MAX];
    const ssize_t n = sys.Readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return path;
    std::string target(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (target[0] != '/' && slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    path = std::move(target);
  }
  return path;
}

bool IsDot(const std::string& component) { return component == "." || component == ".."; }

// An error that says a directory on the path is not there (or is no directory).
bool DirectoryGone(int error) { return error == ENOENT || error == ENOTDIR; }

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

OpenResult Failed(OpenFailure failure, std::string reason) {
  OpenResult result;
  result.failure = failure;
  result.reason = std::move(reason);
  return result;
}

// An open() that failed with error: what it means for the file.
OpenResult OpenFailed(int error, bool* directoryFailed) {
  if (DirectoryGone(error)) {
    *directoryFailed = true;
    return Failed(OpenFailure::kMissing, std::strerror(error));
  }
  // Asked to write to a directory, or to a FIFO with no reader.
  if (error == EISDIR) return Failed(OpenFailure::kNotRegular, "a directory");
  if (error == ENXIO) return Failed(OpenFailure::kNotRegular, "not a regular file");
  return Failed(OpenFailure::kRefused, std::strerror(error));
}

// Every open of the machine's files: never blocks on a FIFO, never makes a
// terminal the controlling one, never leaks into a program started later.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0644;

}  // namespace

PosixFileSystem::PosixFileSystem(std::string executablePath, Sys& sys)
    : executablePath_(std::move(executablePath)), sys_(sys) {}

// The first entry of dir that matches name without regard to case, for a name
// not there as written; else name itself. The spelling found last time is
// tried first (one look at it, not a listing); whether it is there is always
// asked of the directory, never remembered.
std::string PosixFileSystem::FindOtherSpelling(const std::string& dir, const std::string& name, Match* match,
                                               int* listError) {
  std::string key = dir;
  key += '\0';
  key += name;
  const auto hint = spellings_.find(key);
  if (hint != spellings_.end()) {
    struct stat st{};
    if (sys_.Lstat((dir + hint->second).c_str(), &st) == 0) {
      if (match) *match = Match::kFound;
      return hint->second;
    }
    spellings_.erase(hint);
  }
  std::vector<std::string> names;
  Match found = Match::kNoDirectory;
  std::string entry = name;
  if (sys_.ListDirectory(dir.empty() ? "." : dir.c_str(), &names) != 0) {
    if (listError) *listError = errno;
    // One the program may not list (search permission only) has the name as
    // written to go by; one that fails to list (an I/O error) tells nothing.
    if (!DirectoryGone(errno) && errno != EACCES) found = Match::kUnreadable;
  } else {
    found = Match::kNotThere;
    for (const std::string& candidate : names) {
      if (EqualsIgnoreCase(candidate, name)) {
        entry = candidate;
        found = Match::kFound;
        spellings_[key] = candidate;
        break;
      }
    }
  }
  if (match) *match = found;
  return entry;
}

std::string PosixFileSystem::SpellingHint(const std::string& dir, const std::string& name) const {
  std::string key = dir;
  key += '\0';
  key += name;
  const auto hint = spellings_.find(key);
  return hint == spellings_.end() ? std::string() : hint->second;
}

void PosixFileSystem::ForgetSpelling(const std::string& dir, const std::string& name) {
  std::string key = dir;
  key += '\0';
  key += name;
  spellings_.erase(key);
}

// The entry of dir matching name: the exact name if present, else the first
// case-insensitive match, else name itself. match tells which, and whether
// dir itself could not be read (gone, or no directory).
std::string PosixFileSystem::MatchEntry(const std::string& dir, const std::string& name, Match* match) {
  struct stat st{};
  if (sys_.Lstat((dir + name).c_str(), &st) != 0) return FindOtherSpelling(dir, name, match);
  if (match) *match = Match::kFound;
  return name;
}

std::string PosixFileSystem::ResolveDirectory(const PathParts& parts, bool* fromCache) {
  std::string path = parts.absolute ? "/" : "";
  *fromCache = false;
  for (std::size_t i = 0; i + 1 < parts.components.size(); ++i) {
    const std::string& c = parts.components[i];
    if (IsDot(c)) {
      path += c + "/";
      continue;
    }
    std::string key = path;
    key += '/';
    key += c;
    const auto kept = directories_.find(key);
    if (kept != directories_.end()) {
      *fromCache = true;
      path += kept->second + "/";
      continue;
    }
    // Only what was found is kept: a directory missing now may be made later.
    Match match = Match::kFound;
    const std::string entry = MatchEntry(path, c, &match);
    if (match == Match::kFound) directories_.emplace(std::move(key), entry);
    path += entry + "/";
  }
  return path;
}

std::string PosixFileSystem::WrittenDirectory(const PathParts& parts) {
  std::string written = parts.absolute ? "/" : "";
  for (std::size_t i = 0; i + 1 < parts.components.size(); ++i) written += parts.components[i] + "/";
  return written;
}

std::string PosixFileSystem::Resolve(std::string_view dosPath) {
  const PathParts parts = SplitDosPath(dosPath);
  if (parts.components.empty()) return parts.absolute ? "/" : ".";
  const std::string& last = parts.components.back();
  Match match = Match::kFound;
  // A directory already found there as written needs no lookup.
  const std::string written = WrittenDirectory(parts);
  if (writtenThere_.count(written)) {
    const std::string entry = IsDot(last) ? last : MatchEntry(written, last, &match);
    if (match != Match::kNoDirectory) return written + entry;
    writtenThere_.erase(written);
  }
  bool fromCache = false;
  std::string path = ResolveDirectory(parts, &fromCache);
  const std::string entry = IsDot(last) ? last : MatchEntry(path, last, &match);
  if (match == Match::kNoDirectory && fromCache) {
    // A kept directory went away (or was replaced): look it up again.
    directories_.clear();
    path = ResolveDirectory(parts, &fromCache);
    return path + MatchEntry(path, last);
  }
  return path + entry;
}

void PosixFileSystem::WithDirectory(const PathParts& parts, const std::function<bool(const std::string&)>& attempt) {
  const std::string written = WrittenDirectory(parts);
  const bool tryWritten = spelledOtherwise_.count(written) == 0;
  if (tryWritten && !attempt(written)) {
    writtenThere_.insert(written);
    return;
  }
  writtenThere_.erase(written);
  // Spelt otherwise on the disk, or gone: the directories are looked up.
  bool fromCache = false;
  std::string directory = ResolveDirectory(parts, &fromCache);
  bool failed = directory == written && tryWritten ? true : attempt(directory);
  if (failed && fromCache) {
    directories_.clear();
    directory = ResolveDirectory(parts, &fromCache);
    failed = directory == written && tryWritten ? true : attempt(directory);
  }
  if (failed)
    spelledOtherwise_.erase(written);
  else if (directory != written)
    spelledOtherwise_.insert(written);
}

bool PosixFileSystem::StatEntry(std::string_view dosPath, struct stat* st) {
  const PathParts parts = SplitDosPath(dosPath);
  if (parts.components.empty()) return sys_.Stat(parts.absolute ? "/" : ".", st) == 0;
  const std::string& name = parts.components.back();
  bool there = false;
  WithDirectory(parts, [&](const std::string& directory) {
    // The name as written answers at once when it is there; only a miss costs
    // a look through the directory.
    there = sys_.Stat((directory + name).c_str(), st) == 0;
    if (there) return false;
    if (errno != ENOENT && errno != ENOTDIR) return false;
    if (IsDot(name)) return errno == ENOTDIR;
    Match match = Match::kFound;
    const std::string entry = FindOtherSpelling(directory, name, &match);
    if (match == Match::kFound) there = sys_.Stat((directory + entry).c_str(), st) == 0;
    return match == Match::kNoDirectory;
  });
  return there;
}

bool PosixFileSystem::FileExists(std::string_view dosPath) {
  struct stat st{};
  return StatEntry(dosPath, &st) && S_ISREG(st.st_mode);
}

bool PosixFileSystem::DirectoryExists(std::string_view dosPath) {
  struct stat st{};
  return StatEntry(dosPath, &st) && S_ISDIR(st.st_mode);
}

std::unique_ptr<File> PosixFileSystem::Open(std::string_view dosPath, OpenMode mode) {
  return TryOpen(dosPath, mode).file;
}

OpenResult PosixFileSystem::OpenIn(const std::string& directory, const std::string& name, OpenMode mode,
                                   bool* directoryFailed) {
  int flags = kOpenFlags | O_RDONLY;
  if (mode == OpenMode::kReadWrite) flags = kOpenFlags | O_RDWR;
  if (mode == OpenMode::kCreate) flags = kOpenFlags | O_RDWR | O_CREAT | O_TRUNC;
  if (mode == OpenMode::kOpenOrCreate) flags = kOpenFlags | O_RDWR | O_CREAT;
  const bool creates = mode == OpenMode::kCreate || mode == OpenMode::kOpenOrCreate;
  auto openOnce = [&](const std::string& path, int openFlags) {
    int fd;
    do {
      fd = sys_.Open(path.c_str(), openFlags, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
  };
  *directoryFailed = false;
  // The name as written first; another spelling only when that is not there.
  // A new file must not stand beside an old one spelt otherwise, so a create
  // looks for one before it opens (an open-or-create only once the file is
  // not there as written).
  int fd = -1;
  if (mode == OpenMode::kOpenOrCreate && !IsDot(name)) {
    fd = openOnce(directory + name, flags & ~O_CREAT);
    if (fd < 0 && errno != ENOENT) return OpenFailed(errno, directoryFailed);
  }
  if (fd < 0) {
    std::string entry = creates && !IsDot(name) ? MatchEntry(directory, name) : name;
    fd = openOnce(directory + entry, flags);
  }
  if (fd < 0 && errno == ENOENT && !creates && !IsDot(name)) {
    // The spelling found last time, then the name in capitals (as DOS
    // programs write their files), each one open() at most; only then a look
    // through the directory.
    const std::string hint = SpellingHint(directory, name);
    const std::string capitals = UpCase(name);
    for (const std::string* guess : {&hint, &capitals}) {
      if (guess->empty() || *guess == name || (guess == &capitals && capitals == hint)) continue;
      fd = openOnce(directory + *guess, flags);
      if (fd >= 0 || errno != ENOENT) break;
      if (guess == &hint) ForgetSpelling(directory, name);  // gone under that spelling
    }
  }
  if (fd < 0 && errno == ENOENT && !creates && !IsDot(name)) {
    Match match = Match::kFound;
    int listError = 0;
    const std::string entry = FindOtherSpelling(directory, name, &match, &listError);
    // Not there as written, and its directory could not be looked through:
    // whether it is there under another spelling is not known.
    if (match == Match::kUnreadable)
      return Failed(OpenFailure::kRefused, std::string("its directory cannot be read: ") + std::strerror(listError));
    if (match != Match::kFound) {
      *directoryFailed = match == Match::kNoDirectory;
      return Failed(OpenFailure::kMissing, "No such file or directory");
    }
    fd = openOnce(directory + entry, flags);
  }
  if (fd < 0) return OpenFailed(errno, directoryFailed);
  struct stat st{};
  if (sys_.Fstat(fd, &st) != 0) {
    const int error = errno;
    sys_.Close(fd);
    return Failed(OpenFailure::kRefused, std::strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    sys_.Close(fd);
    return Failed(OpenFailure::kNotRegular, KindOf(st.st_mode));
  }
  OpenResult result;
  result.file = std::make_unique<PosixFile>(sys_, fd);
  result.size = static_cast<std::int64_t>(st.st_size);
  return result;
}

OpenResult PosixFileSystem::TryOpen(std::string_view dosPath, OpenMode mode) {
  const PathParts parts = SplitDosPath(dosPath);
  if (parts.components.empty()) return Failed(OpenFailure::kNotRegular, "a directory");
  OpenResult result;
  WithDirectory(parts, [&](const std::string& directory) {
    bool directoryFailed = false;
    result = OpenIn(directory, parts.components.back(), mode, &directoryFailed);
    return directoryFailed;
  });
  return result;
}

std::optional<std::string> PosixFileSystem::ReadWhole(std::string_view dosPath) {
  return ReadWholeOpened(TryOpen(dosPath, OpenMode::kRead));
}

bool PosixFileSystem::ReplaceWhole(std::string_view dosPath, std::string_view contents) {
  const std::string path = FollowLinks(sys_, Resolve(dosPath));
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string prefix = path.substr(dir.size()) + kTempInfix;
  std::string temp;
  int fd = -1;
  // O_EXCL: a name another node is using, or a link planted at it, is never
  // opened; another name is drawn instead.
  for (int attempt = 0; fd < 0 && attempt < kTempNameAttempts; ++attempt) {
    temp = dir + prefix;
    for (int i = 0; i < kTempNameLetters; ++i) temp += kTempLetters[sys_.Random() % (sizeof kTempLetters - 1)];
    do {
      fd = sys_.Open(temp.c_str(), kOpenFlags | O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // Keep the old file's permissions where there is one.
  struct stat st{};
  if (sys_.Stat(path.c_str(), &st) == 0) sys_.Fchmod(fd, st.st_mode & 07777);
  const bool written = WriteAll(sys_, fd, contents.data(), contents.size()) && SyncRetrying(sys_, fd);
  const bool closed = sys_.Close(fd) == 0;
  if (!written || !closed || sys_.Rename(temp.c_str(), path.c_str()) != 0) {
    sys_.Unlink(temp.c_str());
    return false;
  }
  // The rename is a change of the directory: synced too, so a power cut after
  // this returns cannot bring the old file back.
  if (!SyncDirectory(sys_, dir)) return false;
  // Leftovers are an earlier run's: one look for them a run is enough (the
  // ones this run could see appear later are not stale yet).
  if (swept_.insert(path).second) RemoveStaleTemps(dir, prefix, path);
  return true;
}

void PosixFileSystem::RemoveStaleTemps(const std::string& dir, const std::string& prefix,
                                       const std::string& replaced) {
  // A replacement takes moments; one that has not been written to for long
  // was left by a run that died before its rename. Both times are the file
  // system's, so a program's own clock (faketime, say) does not count.
  struct stat now{};
  if (sys_.Stat(replaced.c_str(), &now) != 0) return;
  std::vector<std::string> names;
  if (sys_.ListDirectory(dir.empty() ? "." : dir.c_str(), &names) != 0) return;
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string temp = dir + name;
    struct stat st{};
    if (sys_.Lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtime + kStaleTempSeconds < now.st_mtime) sys_.Unlink(temp.c_str());
  }
}

bool PosixFileSystem::Remove(std::string_view dosPath) { return sys_.Unlink(Resolve(dosPath).c_str()) == 0; }

std::string PosixFileSystem::ProgramPath() {
  // The directory with its separator, then an 8-character stand-in for the
  // 8.3 name ("VARN.EXE"), so dropping 8 characters leaves the directory.
  const auto slash = executablePath_.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : executablePath_.substr(0, slash + 1);
  return dir + "VARN.EXE";
}

std::string PosixFileSystem::CurrentDirectory() {
  char buffer[PATH_MAX];
  if (!sys_.Getcwd(buffer, sizeof buffer)) return ".";
  return buffer;
}

std::string ExecutablePath(const char* argv0, Sys& sys) {
  char buffer[PATH_MAX];
  const ssize_t n = sys.Readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  // No /proc: argv[0] as given, made absolute against the current directory.
  const std::string given = argv0 && *argv0 ? argv0 : "varn";
  if (given[0] == '/') return given;
  if (!sys.Getcwd(buffer, sizeof buffer)) return given;
  return std::string(buffer) + "/" + given;
}

}  // namespace varn::host
