// A Sys that passes every call to the real one except those a plan of faults
// names: EINTR, a short transfer, a full disk, a hang-up, a file that vanishes
// between the presence test and the open. Counts what it saw, so a scenario
// can inject a fault at every point of a run in turn.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/session/sys.h"

namespace varn::faults {

enum class Call : std::uint8_t {
  kOpen,
  kClose,
  kRead,
  kWrite,
  kPread,
  kPwrite,
  kFsync,
  kFstat,
  kStat,
  kRename,
  kUnlink,
  kPoll,
  kTcSetAttr,
  kListDirectory,  // named by the directory's own name
};
std::string_view CallName(Call call);

enum class Effect : std::uint8_t {
  kError,   // the call fails with error, nothing done
  kShort,   // a read or write moves at most limit bytes (then the real call)
  kHangUp,  // the descriptor's far end goes: reads give end of file, writes
            // EPIPE, poll POLLHUP, on this and every later call
  kVanish,  // a Stat or Open that finds the file answers, then the file is gone
};

struct Fault {
  Call call;
  // Matches calls on a path (or a descriptor opened from a path) whose last
  // component equals this without regard to case ("VARN.DAT*": starts with
  // it, so the replacement written beside counts); empty matches any.
  std::string file;
  // The descriptor a call must be on (the caller's line, say); -1 for any.
  int fd = -1;
  // Faults the nth matching call (1-based) and, with repeat, every one after it.
  int nth = 1;
  bool repeat = false;
  Effect effect = Effect::kError;
  int error = EIO;
  std::size_t limit = 1;
};

class FaultSys : public host::Sys {
 public:
  explicit FaultSys(host::Sys& real = host::Sys::Real()) : real_(real) {}

  void Add(Fault fault) { faults_.push_back({std::move(fault), 0}); }
  // True once any fault of the plan has been applied.
  bool Fired() const;
  std::size_t FiredCount() const { return fired_; }
  // How many calls of the kind were made (faulted ones included).
  std::size_t Count(Call call) const;
  // How many calls of the kind on the named file (last path component, any case).
  std::size_t Count(Call call, std::string_view file) const;

  int Open(const char* path, int flags, mode_t mode) override;
  int Close(int fd) override;
  ssize_t Read(int fd, void* buffer, std::size_t count) override;
  ssize_t Write(int fd, const void* data, std::size_t count) override;
  // A socket's send(2) counts as a write: the same faults strike it.
  ssize_t Send(int fd, const void* data, std::size_t count, int flags) override;
  ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override;
  ssize_t Pwrite(int fd, const void* data, std::size_t count, off_t offset) override;
  int Fsync(int fd) override;
  int Ftruncate(int fd, off_t length) override { return real_.Ftruncate(fd, length); }
  int Fstat(int fd, struct stat* st) override;
  int Stat(const char* path, struct stat* st) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override;
  int PollUntilNs(struct pollfd* fds, nfds_t count, std::int64_t deadlineNs) override;
  int TcSetAttr(int fd, int action, const struct termios* t) override;
  int ListDirectory(const char* path, std::vector<std::string>* names) override;
  std::int64_t MonotonicMs() override { return real_.MonotonicMs(); }
  void SleepMs(int ms) override { real_.SleepMs(ms); }

 private:
  struct Planned {
    Fault fault;
    std::int64_t seen;
  };
  // The fault that applies to this call, counting it; nullptr for none.
  Planned* Match(Call call, std::string_view path, int fd);
  // Either poll, faults applied: wait(true) must not block, wait(false) waits
  // as the call asked.
  template <typename Wait>
  int FaultedPoll(struct pollfd* fds, nfds_t count, Wait wait);
  // An error fault: sets errno and says so, for the call to return -1.
  static bool Fails(const Planned* p);
  // A short-transfer fault cuts count to its limit.
  static void Shorten(const Planned* p, std::size_t& count);
  std::string PathOf(int fd) const;
  bool HungUp(int fd) const;
  void Note(Call call, std::string_view path);

  host::Sys& real_;
  std::vector<Planned> faults_;
  std::map<int, std::string> paths_;  // open descriptors and what they were opened from
  std::map<std::pair<Call, std::string>, std::size_t> counts_;
  std::set<int> hungUp_;  // descriptors whose far end went away
  std::size_t fired_ = 0;
};

// The last component of a path, upper-cased: how faults name files.
std::string BaseName(std::string_view path);
// A fault's file pattern against a path (see Fault::file).
bool NameMatches(std::string_view pattern, std::string_view path);

}  // namespace varn::faults
