#include "platform/host/terminal/sysop_view.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/session/sys.h"
#include "platform/machine/machine.h"

namespace varn::host {

namespace {
constexpr int kBacklog = 4;
constexpr mode_t kOwnerOnlyMask = 0177;
constexpr char kWelcome[] = "\x1b[0m\x1b[H\x1b[2J";

std::string Failure(const std::string& what) { return what + ": " + std::strerror(errno); }
}  // namespace

class SysopView::Watcher : public HostEndpoint {
 public:
  Watcher(SysopView& view, int fd) : view_(view), fd_(fd), sink_(view.machine_.keyboard()), decoder_(sink_) {
    pending_ = kWelcome;
  }
  ~Watcher() override { Close(); }

  int PollFd() const override { return fd_; }
  // A redraw the socket had no room for goes on as soon as it has.
  short PollEvents() const override { return pending_.empty() ? POLLIN : POLLIN | POLLOUT; }
  std::int64_t WakeAtMs() const override { return fd_ >= 0 ? decoder_.WakeAtMs() : IdleState::kNever; }
  bool ShowsConsole() const override { return fd_ >= 0; }

  void OnReady(short revents) override {
    if (fd_ < 0) return;
    if ((revents & POLLOUT) && !(revents & (POLLHUP | POLLERR | POLLNVAL))) Flush();
    if (fd_ < 0) return;
    if (revents & POLLIN) {
      char buffer[kReadChunk];
      const ssize_t n = view_.sys_.Read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                      view_.machine_.clock().MonotonicMs());
        return;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
      return view_.Retire(this);  // the sysop detached
    }
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) view_.Retire(this);
  }

  void Tick() override {
    if (fd_ >= 0) decoder_.Tick(view_.machine_.clock().MonotonicMs());
  }

  void Flush() override {
    if (fd_ < 0) return;
    const Console& console = view_.machine_.console();
    if (console.Generation() != drawnGeneration_) {
      renderer_.Draw(console, pending_);
      drawnGeneration_ = console.Generation();
    }
    while (!pending_.empty()) {
      const ssize_t n = view_.sys_.Send(fd_, pending_.data(), pending_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        pending_.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      return view_.Retire(this);  // gone
    }
    if (pending_.size() > kMaxPending) view_.Retire(this);  // too slow: the caller must not wait for it
  }

  void Close() {
    if (fd_ >= 0) view_.sys_.Close(fd_);
    fd_ = -1;
  }

 private:
  SysopView& view_;
  int fd_;
  KeyboardSink sink_;
  KeyDecoder decoder_;
  ConsoleRenderer renderer_;
  std::uint64_t drawnGeneration_ = ~std::uint64_t{0};
  std::string pending_;
};

SysopView::SysopView(Machine& machine, HostSession& session, std::string path)
    : machine_(machine), session_(session), sys_(session.sys()), path_(std::move(path)) {}

SysopView::~SysopView() { Stop(); }

bool SysopView::Start(std::string* error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.empty() || path_.size() >= sizeof address.sun_path) {
    *error = "sysop view path is empty or too long: " + path_;
    return false;
  }
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);

  struct stat st {};
  if (sys_.Lstat(path_.c_str(), &st) == 0) {
    // Only a socket may be replaced; a link is never followed.
    if (!S_ISSOCK(st.st_mode)) {
      *error = "sysop view path exists and is not a socket: " + path_;
      return false;
    }
    // Only a socket nobody listens on is left over from an earlier run; a
    // live one belongs to a door running now (a node given the same path).
    if (!Stale(address, error)) return false;
    if (sys_.Unlink(path_.c_str()) != 0) {
      *error = Failure("cannot remove the old sysop view socket " + path_);
      return false;
    }
  }

  const int fd = sys_.Socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = Failure("cannot create the sysop view socket");
    return false;
  }
  // The node is created owner-only from the start: nobody else can connect in
  // the moment between bind and a later chmod.
  const mode_t previousMask = sys_.Umask(kOwnerOnlyMask);
  const int bound = sys_.Bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindErrno = errno;
  sys_.Umask(previousMask);
  if (bound != 0) {
    errno = bindErrno;
    *error = Failure("cannot bind the sysop view socket " + path_);
    sys_.Close(fd);
    return false;
  }
  if (sys_.Lstat(path_.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || (st.st_mode & 0777) != kSocketMode ||
      sys_.Listen(fd, kBacklog) != 0) {
    *error = Failure("cannot listen on the sysop view socket " + path_);
    sys_.Close(fd);
    sys_.Unlink(path_.c_str());
    return false;
  }
  socketInode_ = st.st_ino;
  socketDevice_ = st.st_dev;
  listenFd_ = fd;
  session_.Add(this);
  return true;
}

bool SysopView::Stale(const sockaddr_un& address, std::string* error) {
  const int probe = sys_.Socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    *error = Failure("cannot create the sysop view socket");
    return false;
  }
  const int connected = sys_.Connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int connectErrno = errno;
  sys_.Close(probe);
  if (connected != 0 && connectErrno == ECONNREFUSED) return true;
  if (connected == 0 || connectErrno == EAGAIN || connectErrno == EINPROGRESS) {
    // A full backlog (EAGAIN) is a listener too: a busy one.
    *error = "sysop view socket " + path_ + " is in use by a running door; running without the view";
  } else {
    errno = connectErrno;
    *error = Failure("cannot tell whether the sysop view socket " + path_ + " is in use");
  }
  return false;
}

void SysopView::Stop() {
  for (auto& w : watchers_) {
    session_.Remove(w.get());
    w->Flush();  // the last screen, if the watcher takes it now
  }
  watchers_.clear();
  retired_.clear();
  if (listenFd_ < 0) return;
  session_.Remove(this);
  sys_.Close(listenFd_);
  listenFd_ = -1;
  // Only our own socket is removed, not whatever took the path since.
  struct stat st {};
  if (sys_.Lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == socketInode_ &&
      st.st_dev == socketDevice_)
    sys_.Unlink(path_.c_str());
}


void SysopView::OnReady(short revents) {
  if (revents & POLLIN) Accept();
}

void SysopView::Accept() {
  for (;;) {
    const int fd = sys_.Accept4(listenFd_, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN: no more waiting; other errors: try at the next round
    if (watchers_.size() >= kMaxWatchers) {
      sys_.Close(fd);
      continue;
    }
    watchers_.push_back(std::make_unique<Watcher>(*this, fd));
    session_.Add(watchers_.back().get());
  }
}

void SysopView::Retire(Watcher* watcher) {
  auto it =
      std::find_if(watchers_.begin(), watchers_.end(), [&](const auto& w) { return w.get() == watcher; });
  if (it == watchers_.end()) return;
  session_.Remove(watcher);
  watcher->Close();
  retired_.push_back(std::move(*it));
  watchers_.erase(it);
}

void SysopView::Flush() {
  // The session copies its endpoint list before each walk; a watcher retired
  // before this flush began is in no list any more.
  retired_.clear();
}

std::unique_ptr<SysopView> StartSysopView(Machine& machine, HostSession& session,
                                          const std::vector<std::string>& args) {
  const std::optional<std::string> path = FindHostOption(args, "sysop-view");
  if (!path) return nullptr;
  auto view = std::make_unique<SysopView>(machine, session, *path);
  std::string error;
  if (!view->Start(&error)) {
    std::fprintf(stderr, "varn: %s\n", error.c_str());
    return nullptr;
  }
  return view;
}

}  // namespace varn::host
