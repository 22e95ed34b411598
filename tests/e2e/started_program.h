// A real program of ours started the way a BBS might start it: some of
// descriptors 0-2 closed, the caller on a socket at descriptor 3, a terminal
// (pty) as its stdio, or as another user. Its output is drained while it runs
// (so it never blocks on a full pipe) and every wait has a deadline, so a
// program that hangs fails the test instead of stopping it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"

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

  explicit StartedProgram(const StartOptions& options) : child_(Launch(options)) {}

  pid_t pid() const { return child_.pid(); }
  // The most memory it held at once (its peak resident set), once it has ended.
  long PeakKib() const { return child_.PeakKib(); }
  // What the program wrote: stdout (or the terminal), stderr, the socket.
  const std::string& out() const { return child_.out(); }
  const std::string& err() const { return child_.err(); }
  const std::string& caller() const { return child_.socket(); }

  // Keys from the caller's side (stdin, the socket or the terminal).
  void Send(const std::string& keys) {
    if (!child_.Send(keys)) throw std::runtime_error("cannot send keys");
  }
  // Keys typed at the terminal (onTerminal), whatever line the caller is on.
  void TypeAtTerminal(const std::string& keys) {
    if (!child_.SendToTerminal(keys)) throw std::runtime_error("cannot type at the terminal");
  }
  // The caller's side goes away: stdin (or the socket) is closed, a terminal hangs up.
  void HangUp() {
    child_.CloseInput();
    if (child_.terminal() >= 0) child_.Signal(SIGHUP);
  }

  // Drains output until the condition holds, the program ends or patience runs out.
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds patience = kPatience) {
    return child_.WaitUntil(condition, patience);
  }
  // The exit code (128 + signal), or nothing when it had not ended by the deadline (it is killed).
  std::optional<int> Wait(std::chrono::seconds patience = kPatience) { return child_.Wait(patience); }

  // What descriptor fd of the running program is ("/dev/null", a file's path,
  // "pipe:[...]", "socket:[...]"), or "" when it is closed.
  std::string Descriptor(int fd) const {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid()) + "/fd/" + std::to_string(fd);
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
    std::ifstream in("/proc/" + std::to_string(pid()) + "/syscall");
    std::string first;
    if (!(in >> first)) return false;
    // read, poll, select, epoll_wait, pselect6, ppoll, epoll_pwait, epoll_pwait2 (x86-64)
    for (const char* wait : {"0", "7", "23", "232", "270", "271", "281", "441"})
      if (first == wait) return true;
    return false;
  }

 private:
  static ChildLaunch Launch(const StartOptions& options) {
    ChildLaunch launch;
    launch.argv = options.argv;
    launch.directory = options.directory;
    launch.environment = {{"TERM", "xterm"}};
    if (options.onTerminal) launch.in = launch.out = launch.err = Stream::kTerminal;
    launch.socketAt3 = options.socketAt3;
    launch.closed = options.closed;
    launch.user = options.user;
    return launch;
  }

  ChildProcess child_;
};

}  // namespace varn::test
