/*
 * Hands the host's file, terminal, socket and clock requests to Linux, for the most part as one
 * system call whose result and errno go back to the caller unchanged. The waits, the directory
 * listing and the random number add their own handling of interruption, end of data or failure.
 * The base class refuses a tick-bounded read; the subclass behind Sys::Real() forwards it to the
 * process's interval timer. WriteAll and PwriteAll sit on top and go through the Sys they are
 * given, so an overriding one sees each partial write and each retry.
 */
#include "platform/host/session/sys.h"

#include "platform/host/session/read_tick.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace varn::host {

// O_CLOEXEC is added to whatever the caller asks for, so a program started later by exec does not
// inherit the descriptor.
int Sys::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags | O_CLOEXEC, mode); }
int Sys::Close(int fd) { return ::close(fd); }
ssize_t Sys::Read(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }
ssize_t Sys::Write(int fd, const void* data, std::size_t count) { return ::write(fd, data, count); }
ssize_t Sys::Pread(int fd, void* buffer, std::size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); }
ssize_t Sys::Pwrite(int fd, const void* data, std::size_t count, off_t offset) {
  return ::pwrite(fd, data, count, offset);
}
int Sys::Fsync(int fd) { return ::fsync(fd); }
int Sys::Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int Sys::Fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int Sys::Stat(const char* path, struct stat* st) { return ::stat(path, st); }
int Sys::Rename(const char* from, const char* to) { return ::rename(from, to); }
int Sys::Unlink(const char* path) { return ::unlink(path); }
int Sys::Poll(struct pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }
int Sys::TcGetAttr(int fd, struct termios* t) { return ::tcgetattr(fd, t); }
int Sys::TcSetAttr(int fd, int action, const struct termios* t) { return ::tcsetattr(fd, action, t); }
int Sys::Ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int Sys::Fcntl(int fd, int command, int arg) { return ::fcntl(fd, command, arg); }
ssize_t Sys::Send(int fd, const void* data, std::size_t count, int flags) { return ::send(fd, data, count, flags); }
int Sys::Sigaction(int signal, const struct sigaction* action, struct sigaction* previous) {
  return ::sigaction(signal, action, previous);
}
int Sys::Raise(int signal) { return ::raise(signal); }
int Sys::IsATty(int fd) { return ::isatty(fd); }
int Sys::Socket(int domain, int type, int protocol) { return ::socket(domain, type, protocol); }
int Sys::Bind(int fd, const struct sockaddr* address, socklen_t length) { return ::bind(fd, address, length); }
int Sys::Listen(int fd, int backlog) { return ::listen(fd, backlog); }
// Close-on-exec and non-blocking are not taken over from the listening socket: the caller asks for
// them in flags.
int Sys::Accept4(int fd, int flags) { return ::accept4(fd, nullptr, nullptr, flags); }
int Sys::Connect(int fd, const struct sockaddr* address, socklen_t length) { return ::connect(fd, address, length); }
int Sys::Lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
mode_t Sys::Umask(mode_t mask) { return ::umask(mask); }
int Sys::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int Sys::LockControl(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
// Names are appended, so what the vector already holds stays, and after a -1 it may hold the
// entries read before the error.
int Sys::ListDirectory(const char* path, std::vector<std::string>* names) {
  DIR* dir = ::opendir(path);
  if (!dir) return -1;
  for (;;) {
    // readdir leaves errno alone at the end of the directory, so a value left from earlier would
    // pass for a failure.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  // readdir's end and its failure look alike but for errno: a listing cut
  // short by an I/O error is no listing.
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    // closedir may have changed errno, so the value saved before it is put back.
    errno = error;
    return -1;
  }
  return 0;
}
char* Sys::Getcwd(char* buffer, std::size_t size) { return ::getcwd(buffer, size); }
ssize_t Sys::Readlink(const char* path, char* buffer, std::size_t size) { return ::readlink(path, buffer, size); }

int Sys::GetTimeOfDay(struct timeval* tv) { return ::gettimeofday(tv, nullptr); }

std::int64_t Sys::MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Sys::SleepMs(int ms) {
  if (ms <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part must stay below one second.
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep writes the time still left into ts, so the next round sleeps only the
  // rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::int64_t Sys::MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A deadline already past gives a zero timeout: the descriptors are looked at once, without
// waiting. EINTR is returned rather than retried, and the caller can pass the same deadline again
// without lengthening the wait.
int Sys::PollUntilNs(struct pollfd* fds, nfds_t count, std::int64_t deadlineNs) {
  const std::int64_t left = std::max<std::int64_t>(0, deadlineNs - MonotonicNs());
  const timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
  return ::ppoll(fds, count, &ts, nullptr);
}

void Sys::SleepUntilNs(std::int64_t deadlineNs) {
  const timespec ts{static_cast<time_t>(deadlineNs / 1000000000), static_cast<long>(deadlineNs % 1000000000)};
  // clock_nanosleep returns its error number instead of setting errno. The deadline is absolute,
  // so the same ts serves again after a signal.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

std::uint32_t Sys::Random() {
  std::uint32_t value = 0;
  auto* p = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    // getrandom may be interrupted or give fewer bytes than asked, so each round fills only what
    // is missing.
    const ssize_t n = ::getrandom(p + got, sizeof value - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // No entropy to be had (a very old kernel): the clock's nanoseconds still
  // make names that differ from run to run.
  if (got < sizeof value) value ^= static_cast<std::uint32_t>(MonotonicNs());
  return value;
}

ssize_t Sys::ReadUntilTick(int, void*, std::size_t, int) {
  errno = ENOSYS;
  return -1;
}

namespace {
// The kernel's own calls, and the one wait only the kernel's descriptors can
// do: a read that sleeps, bounded by the process's tick (signals.cpp keeps it,
// with the rest of the process-wide signal state).
class RealSys final : public Sys {
 public:
  ssize_t ReadUntilTick(int fd, void* buffer, std::size_t count, int tickMs) override {
    // Without host:: the name would find this member first and call itself without end.
    return host::ReadUntilTick(fd, buffer, count, tickMs);
  }
  void StopTick() override { StopReadTick(); }
};
}  // namespace

Sys& Sys::Real() {
  static RealSys real;  // stateless: every call goes straight to the kernel
  return real;
}

// False does not tell how much was written: earlier rounds may already have sent part of the data.
bool WriteAll(Sys& sys, int fd, const void* data, std::size_t count) {
  const auto* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = sys.Write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress and no error: trying again could loop forever.
    if (n == 0) return false;
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// The offset moves on with the data: if 4 of 10 bytes meant for offset 100 are taken, the next
// call writes 6 at 104. The descriptor's own file position is neither used nor moved.
bool PwriteAll(Sys& sys, int fd, const void* data, std::size_t count, off_t offset) {
  const auto* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = sys.Pwrite(fd, p, count, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    offset += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace varn::host
