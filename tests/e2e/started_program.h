// A real program of ours started the way a BBS might start it: some of
// descriptors 0-2 closed, the caller on a socket at descriptor 3, a terminal
// (pty) as its stdio, or as another user. Its output is drained while it runs
// (so it never blocks on a full pipe) and every wait has a deadline, so a
// program that hangs fails the test instead of stopping it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varn::test {

struct StartOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string directory;          // where it runs
  std::vector<int> closed;        // of 0, 1, 2: closed when it starts
  bool onTerminal = false;        // stdin, stdout and stderr a pty of 80x25
  bool socketAt3 = false;         // one end of a socket pair at descriptor 3
  std::optional<uid_t> user;      // run as this user (the test must be root)
};

class StartedProgram {
 public:
  static constexpr std::chrono::seconds kPatience{20};

  explicit StartedProgram(const StartOptions& options) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, sock[2] = {-1, -1};
    if (options.socketAt3 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, sock) != 0) throw std::runtime_error("socketpair");
    if (options.onTerminal) {
      winsize size{};
      size.ws_row = 25;
      size.ws_col = 80;
      pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    } else {
      if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
      pid_ = ::fork();
    }
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      if (!options.onTerminal) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
      }
      if (options.socketAt3) {
        // dup2 replaces whatever is at 3 (perhaps this side's own end).
        if (sock[0] != 3) ::close(sock[0]);
        ::dup2(sock[1], 3);
        if (sock[1] != 3) ::close(sock[1]);
      }
      for (int fd = options.socketAt3 ? 4 : 3; fd < 64; ++fd) ::close(fd);
      if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm", 1);
      if (options.user && (::setgid(*options.user) != 0 || ::setuid(*options.user) != 0)) ::_exit(125);
      for (int fd : options.closed) ::close(fd);
      std::vector<std::string> args = options.argv;
      std::vector<char*> raw;
      for (auto& a : args) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    ::signal(SIGPIPE, SIG_IGN);
    if (options.onTerminal) {
      out_ = master_;
    } else {
      ::close(in[0]);
      ::close(out[1]);
      ::close(err[1]);
      in_ = in[1];
      out_ = out[0];
      err_ = err[0];
    }
    if (options.socketAt3) {
      ::close(sock[1]);
      socket_ = sock[0];
    }
    for (int fd : {out_, err_, socket_})
      if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  ~StartedProgram() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    for (int fd : {in_, out_, err_, socket_})
      if (fd >= 0) ::close(fd);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }
  // The most memory it held at once (its peak resident set), once it has ended.
  long PeakKib() const { return peakKib_; }
  // What the program wrote: stdout (or the terminal), stderr, the socket.
  const std::string& out() const { return output_[0]; }
  const std::string& err() const { return output_[1]; }
  const std::string& caller() const { return output_[2]; }

  // Keys from the caller's side (stdin, the socket or the terminal).
  void Send(const std::string& keys) {
    const int fd = socket_ >= 0 ? socket_ : master_ >= 0 ? master_ : in_;
    if (fd < 0 || ::write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("cannot send keys");
  }
  // The caller's side goes away: stdin (or the socket) is closed.
  // Keys typed at the terminal (onTerminal), whatever line the caller is on.
  void TypeAtTerminal(const std::string& keys) {
    if (master_ < 0 || ::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("cannot type at the terminal");
  }
  void HangUp() {
    for (int* fd : {&in_, &socket_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    if (master_ >= 0) ::kill(pid_, SIGHUP);
  }

  // Drains output until the condition holds, the program ends or patience runs out.
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
      if (Ended() || std::chrono::steady_clock::now() > deadline) return condition();
      Pump(20);
    }
    return true;
  }
  // The exit code (128 + signal), or nothing when it had not ended by the deadline (it is killed).
  std::optional<int> Wait(std::chrono::seconds patience = kPatience) {
    WaitUntil([this] { return Ended(); }, patience);
    if (!status_) return std::nullopt;
    while (Pump(0)) {
    }
    return status_;
  }

  // What descriptor fd of the running program is ("/dev/null", a file's path,
  // "pipe:[...]", "socket:[...]"), or "" when it is closed.
  std::string Descriptor(int fd) const {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
  }
  bool HoldsOpen(const std::string& nameSuffix) const {
    for (int fd = 0; fd < 64; ++fd) {
      const std::string d = Descriptor(fd);
      if (d.size() >= nameSuffix.size() && d.compare(d.size() - nameSuffix.size(), nameSuffix.size(), nameSuffix) == 0)
        return true;
    }
    return false;
  }
  // Blocked in a wait for input (poll, select, epoll, read), as a program is
  // that has started and waits for a key.
  bool WaitingForInput() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
    std::string first;
    if (!(in >> first)) return false;
    // read, poll, select, epoll_wait, pselect6, ppoll, epoll_pwait, epoll_pwait2 (x86-64)
    for (const char* wait : {"0", "7", "23", "232", "270", "271", "281", "441"})
      if (first == wait) return true;
    return false;
  }

 private:
  bool Ended() {
    if (status_) return true;
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
      peakKib_ = usage.ru_maxrss;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    return false;
  }
  // One round of reading; false once nothing more can come.
  bool Pump(int timeoutMs) {
    const int fds[3] = {out_, err_, socket_};
    pollfd polled[3];
    nfds_t n = 0;
    for (int fd : fds)
      if (fd >= 0) polled[n++] = {fd, POLLIN, 0};
    if (n > 0) ::poll(polled, n, timeoutMs);
    bool more = false;
    char buffer[4096];
    for (int i = 0; i < 3; ++i) {
      if (fds[i] < 0) continue;
      for (;;) {
        const ssize_t got = ::read(fds[i], buffer, sizeof buffer);
        if (got > 0) {
          output_[i].append(buffer, static_cast<std::size_t>(got));
          continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) more = true;
        break;
      }
    }
    return more;
  }

  pid_t pid_ = -1;
  int master_ = -1, in_ = -1, out_ = -1, err_ = -1, socket_ = -1;
  std::string output_[3];
  std::optional<int> status_;
  long peakKib_ = 0;
};

}  // namespace varn::test
