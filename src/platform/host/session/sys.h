// The one choke point between the host side and Linux: every file, descriptor,
// poll, terminal and clock call goes through a Sys, so a test can hand in one
// that injects EINTR, short writes, a full disk or a hang-up.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varn::host {

class Sys {
 public:
  virtual ~Sys() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual int Close(int fd);
  virtual ssize_t Read(int fd, void* buffer, std::size_t count);
  virtual ssize_t Write(int fd, const void* data, std::size_t count);
  virtual ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset);
  virtual ssize_t Pwrite(int fd, const void* data, std::size_t count, off_t offset);
  virtual int Fsync(int fd);
  virtual int Ftruncate(int fd, off_t length);
  virtual int Fstat(int fd, struct stat* st);
  virtual int Stat(const char* path, struct stat* st);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Poll(struct pollfd* fds, nfds_t count, int timeoutMs);
  // poll(2) that waits until a moment of MonotonicNs()'s clock at most (ppoll,
  // so the wait ends at the nanosecond rather than a whole millisecond late).
  virtual int PollUntilNs(struct pollfd* fds, nfds_t count, std::int64_t deadlineNs);
  // read(2) that may block, cut short (-1, EINTR) by the process's interval
  // tick of tickMs (armed or re-armed here) or by a request to end. A Sys
  // that has no such tick answers -1 with ENOSYS, and the caller polls
  // instead: only the real one blocks, so a test's Sys that answers Read
  // from its own script never sleeps on a descriptor it made up.
  virtual ssize_t ReadUntilTick(int fd, void* buffer, std::size_t count, int tickMs);
  // Disarms the tick ReadUntilTick armed, if any.
  virtual void StopTick() {}
  virtual int TcGetAttr(int fd, struct termios* t);
  virtual int TcSetAttr(int fd, int action, const struct termios* t);
  virtual int Ioctl(int fd, unsigned long request, void* arg);
  // fcntl(2) with an integer argument (F_GETFL, F_SETFL).
  virtual int Fcntl(int fd, int command, int arg);
  // send(2): for sockets, so MSG_NOSIGNAL can keep a closed peer from raising SIGPIPE.
  virtual ssize_t Send(int fd, const void* data, std::size_t count, int flags);
  virtual int Sigaction(int signal, const struct sigaction* action, struct sigaction* previous);
  virtual int Raise(int signal);
  virtual int IsATty(int fd);
  // Unix-domain sockets for the sysop view.
  virtual int Socket(int domain, int type, int protocol);
  virtual int Bind(int fd, const struct sockaddr* address, socklen_t length);
  virtual int Listen(int fd, int backlog);
  virtual int Accept4(int fd, int flags);
  virtual int Connect(int fd, const struct sockaddr* address, socklen_t length);
  virtual int Lstat(const char* path, struct stat* st);
  virtual mode_t Umask(mode_t mask);
  virtual int Fchmod(int fd, mode_t mode);
  // fcntl(2) with a byte-range lock command (F_OFD_SETLK, F_GETLK, ...).
  virtual int LockControl(int fd, int command, struct flock* lock);
  // The names in a directory (without "." and ".."), in the directory's order;
  // -1 with errno when it cannot be opened or read to its end.
  virtual int ListDirectory(const char* path, std::vector<std::string>* names);
  virtual char* Getcwd(char* buffer, std::size_t size);
  virtual ssize_t Readlink(const char* path, char* buffer, std::size_t size);
  // The wall clock (gettimeofday, which faketime also moves in end-to-end tests).
  virtual int GetTimeOfDay(struct timeval* tv);
  // Monotonic milliseconds.
  virtual std::int64_t MonotonicMs();
  virtual void SleepMs(int ms);
  // The same clock in nanoseconds, and a sleep until a moment of it
  // (clock_nanosleep with TIMER_ABSTIME, so a signal cannot stretch it).
  virtual std::int64_t MonotonicNs();
  virtual void SleepUntilNs(std::int64_t deadlineNs);
  // A number drawn at random (the kernel's entropy), for names no one else
  // can guess.
  virtual std::uint32_t Random();

  // The process-wide real one.
  static Sys& Real();
};

// Writes all of data, retrying EINTR and short writes; false on failure.
bool WriteAll(Sys& sys, int fd, const void* data, std::size_t count);
bool PwriteAll(Sys& sys, int fd, const void* data, std::size_t count, off_t offset);

}  // namespace varn::host
