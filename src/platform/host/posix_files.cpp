#include "platform/host/posix_files.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace varn::host {

namespace {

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
    while (done < count) {
      const ssize_t n = sys_.Pread(fd_, p + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }
  bool WriteAt(std::int64_t offset, const void* data, std::size_t count) override {
    if (offset < 0) return false;
    // A write can fail after part of it landed (a full disk, an I/O error):
    // keep what it covers, so a failed record write leaves the old record
    // rather than one half new and half old.
    const std::int64_t oldSize = Size();
    std::string old(count, '\0');
    old.resize(ReadAt(offset, old.data(), count));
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

 private:
  Sys& sys_;
  int fd_;
};

// The entry of dir matching name: the exact name if present, else the first
// case-insensitive match, else name itself.
std::string MatchEntry(Sys& sys, const std::string& dir, const std::string& name) {
  const std::string exact = dir + name;
  struct stat st{};
  if (sys.Lstat(exact.c_str(), &st) == 0) return name;
  std::vector<std::string> names;
  if (sys.ListDirectory(dir.empty() ? "." : dir.c_str(), &names) != 0) return name;
  for (const std::string& entry : names)
    if (EqualsIgnoreCase(entry, name)) return entry;
  return name;
}

}  // namespace

PosixFileSystem::PosixFileSystem(std::string executablePath, Sys& sys)
    : executablePath_(std::move(executablePath)), sys_(sys) {}

std::string PosixFileSystem::Resolve(std::string_view dosPath) {
  const PathParts parts = SplitDosPath(dosPath);
  std::string path = parts.absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.components.size(); ++i) {
    const std::string& c = parts.components[i];
    path += (c == "." || c == "..") ? c : MatchEntry(sys_, path, c);
    if (i + 1 < parts.components.size()) path += "/";
  }
  if (path.empty()) path = ".";
  return path;
}

bool PosixFileSystem::FileExists(std::string_view dosPath) {
  struct stat st{};
  return sys_.Stat(Resolve(dosPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixFileSystem::DirectoryExists(std::string_view dosPath) {
  struct stat st{};
  return sys_.Stat(Resolve(dosPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<File> PosixFileSystem::Open(std::string_view dosPath, OpenMode mode) {
  const std::string path = Resolve(dosPath);
  int flags = O_RDONLY;
  if (mode == OpenMode::kReadWrite) flags = O_RDWR;
  if (mode == OpenMode::kCreate) flags = O_RDWR | O_CREAT | O_TRUNC;
  int fd;
  do {
    fd = sys_.Open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st{};
  if (sys_.Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    sys_.Close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(sys_, fd);
}

std::optional<std::string> PosixFileSystem::ReadWhole(std::string_view dosPath) {
  auto file = Open(dosPath, OpenMode::kRead);
  if (!file) return std::nullopt;
  std::string data;
  char buffer[65536];
  std::int64_t offset = 0;
  for (;;) {
    const std::size_t n = file->ReadAt(offset, buffer, sizeof buffer);
    if (n == 0) break;
    data.append(buffer, n);
    offset += static_cast<std::int64_t>(n);
  }
  return data;
}

bool PosixFileSystem::ReplaceWhole(std::string_view dosPath, std::string_view contents) {
  const std::string path = Resolve(dosPath);
  const std::string temp = path + ".new~" + std::to_string(::getpid());
  int fd;
  do {
    fd = sys_.Open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } while (fd < 0 && errno == EINTR);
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
  return true;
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
