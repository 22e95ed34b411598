#include "faults/fault_sys.h"

#include <algorithm>
#include <array>

#include "platform/dos/files.h"
#include "platform/text/text_case.h"

namespace varn::faults {

namespace {

constexpr std::array<std::string_view, 14> kCallNames = {
    "open",   "close",  "read", "write",     "pread",         "pwrite", "fsync", "fstat",
    "stat",   "rename", "unlink", "poll",    "tcsetattr",     "list directory",
};

}  // namespace

std::string_view CallName(Call call) { return kCallNames[static_cast<std::size_t>(call)]; }

std::string BaseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return UpCase(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool NameMatches(std::string_view pattern, std::string_view path) {
  const std::string name = BaseName(path);
  const std::string want = UpCase(pattern);
  if (!want.empty() && want.back() == '*')
    return name.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
  return name == want;
}

bool FaultSys::Fired() const { return fired_ != 0; }

std::size_t FaultSys::Count(Call call) const {
  std::size_t n = 0;
  for (const auto& [key, count] : counts_)
    if (key.first == call) n += count;
  return n;
}

std::size_t FaultSys::Count(Call call, std::string_view file) const {
  const auto it = counts_.find({call, BaseName(file)});
  return it == counts_.end() ? 0 : it->second;
}

void FaultSys::Note(Call call, std::string_view path) { ++counts_[{call, BaseName(path)}]; }

std::string FaultSys::PathOf(int fd) const {
  const auto it = paths_.find(fd);
  return it == paths_.end() ? std::string() : it->second;
}

bool FaultSys::HungUp(int fd) const { return fd >= 0 && hungUp_.count(fd) != 0; }

FaultSys::Planned* FaultSys::Match(Call call, std::string_view path, int fd) {
  Note(call, path);
  Planned* chosen = nullptr;
  for (Planned& p : faults_) {
    if (p.fault.call != call) continue;
    if (!p.fault.file.empty() && !NameMatches(p.fault.file, path)) continue;
    if (p.fault.fd != -1 && p.fault.fd != fd) continue;
    ++p.seen;
    const bool fires = p.seen == p.fault.nth || (p.fault.repeat && p.seen > p.fault.nth);
    if (fires && !chosen) chosen = &p;
  }
  if (chosen) {
    ++fired_;
    if (chosen->fault.effect == Effect::kHangUp && fd >= 0) hungUp_.insert(fd);
  }
  return chosen;
}

bool FaultSys::Fails(const Planned* p) {
  if (!p || p->fault.effect != Effect::kError) return false;
  errno = p->fault.error;
  return true;
}

void FaultSys::Shorten(const Planned* p, std::size_t& count) {
  if (p && p->fault.effect == Effect::kShort) count = std::min(count, p->fault.limit);
}

int FaultSys::Open(const char* path, int flags, mode_t mode) {
  Planned* p = Match(Call::kOpen, path, -1);
  if (Fails(p)) return -1;
  const int fd = real_.Open(path, flags, mode);
  if (fd >= 0) paths_[fd] = path;
  if (p && p->fault.effect == Effect::kVanish && fd >= 0) real_.Unlink(path);
  return fd;
}

int FaultSys::Close(int fd) {
  const std::string path = PathOf(fd);
  paths_.erase(fd);
  const int result = real_.Close(fd);  // the descriptor is gone whatever is reported
  if (Fails(Match(Call::kClose, path, fd))) return -1;
  return result;
}

ssize_t FaultSys::Read(int fd, void* buffer, std::size_t count) {
  Planned* p = Match(Call::kRead, PathOf(fd), fd);
  if (HungUp(fd)) return 0;
  if (Fails(p)) return -1;
  Shorten(p, count);
  return real_.Read(fd, buffer, count);
}

ssize_t FaultSys::Write(int fd, const void* data, std::size_t count) {
  Planned* p = Match(Call::kWrite, PathOf(fd), fd);
  if (HungUp(fd)) {
    errno = EPIPE;
    return -1;
  }
  if (Fails(p)) return -1;
  Shorten(p, count);
  return real_.Write(fd, data, count);
}

ssize_t FaultSys::Send(int fd, const void* data, std::size_t count, int flags) {
  Planned* p = Match(Call::kWrite, PathOf(fd), fd);
  if (HungUp(fd)) {
    errno = EPIPE;
    return -1;
  }
  if (Fails(p)) return -1;
  Shorten(p, count);
  return real_.Send(fd, data, count, flags);
}

ssize_t FaultSys::Pread(int fd, void* buffer, std::size_t count, off_t offset) {
  Planned* p = Match(Call::kPread, PathOf(fd), fd);
  if (Fails(p)) return -1;
  Shorten(p, count);
  return real_.Pread(fd, buffer, count, offset);
}

ssize_t FaultSys::Pwrite(int fd, const void* data, std::size_t count, off_t offset) {
  Planned* p = Match(Call::kPwrite, PathOf(fd), fd);
  if (Fails(p)) return -1;
  Shorten(p, count);
  return real_.Pwrite(fd, data, count, offset);
}

int FaultSys::Fsync(int fd) {
  if (Fails(Match(Call::kFsync, PathOf(fd), fd))) return -1;
  return real_.Fsync(fd);
}

int FaultSys::Fstat(int fd, struct stat* st) {
  if (Fails(Match(Call::kFstat, PathOf(fd), fd))) return -1;
  return real_.Fstat(fd, st);
}

int FaultSys::Stat(const char* path, struct stat* st) {
  Planned* p = Match(Call::kStat, path, -1);
  if (Fails(p)) return -1;
  const int result = real_.Stat(path, st);
  if (p && p->fault.effect == Effect::kVanish && result == 0) real_.Unlink(path);
  return result;
}

int FaultSys::ListDirectory(const char* path, std::vector<std::string>* names) {
  // "dir/" and "dir" alike are named by dir.
  std::string named(path);
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  if (Fails(Match(Call::kListDirectory, named, -1))) return -1;
  return real_.ListDirectory(path, names);
}

int FaultSys::Rename(const char* from, const char* to) {
  // Named by the file being replaced, the name a scenario knows.
  if (Fails(Match(Call::kRename, to, -1))) return -1;
  return real_.Rename(from, to);
}

int FaultSys::Unlink(const char* path) {
  if (Fails(Match(Call::kUnlink, path, -1))) return -1;
  return real_.Unlink(path);
}

int FaultSys::TcSetAttr(int fd, int action, const struct termios* t) {
  if (Fails(Match(Call::kTcSetAttr, PathOf(fd), fd))) return -1;
  return real_.TcSetAttr(fd, action, t);
}

int FaultSys::Poll(struct pollfd* fds, nfds_t count, int timeoutMs) {
  return FaultedPoll(fds, count, [&](bool now) { return real_.Poll(fds, count, now ? 0 : timeoutMs); });
}

int FaultSys::PollUntilNs(struct pollfd* fds, nfds_t count, std::int64_t deadlineNs) {
  return FaultedPoll(fds, count, [&](bool now) {
    return now ? real_.Poll(fds, count, 0) : real_.PollUntilNs(fds, count, deadlineNs);
  });
}

template <typename Wait>
int FaultSys::FaultedPoll(struct pollfd* fds, nfds_t count, Wait wait) {
  const int watched = count > 0 ? fds[0].fd : -1;
  Planned* p = Match(Call::kPoll, PathOf(watched), watched);
  if (Fails(p)) return -1;
  bool anyHungUp = false;
  for (nfds_t i = 0; i < count; ++i) anyHungUp = anyHungUp || HungUp(fds[i].fd);
  int ready = wait(anyHungUp);
  if (!anyHungUp || ready < 0) return ready;
  ready = 0;
  for (nfds_t i = 0; i < count; ++i) {
    if (HungUp(fds[i].fd)) fds[i].revents |= POLLHUP;
    if (fds[i].revents != 0) ++ready;
  }
  return ready;
}

}  // namespace varn::faults
