/*
 * Starts a program in a process group of its own, with its streams on pipes, a pseudo-terminal,
 * /dev/null or the parent's own, then feeds it, gathers what it writes and waits for its end.
 * Start prepares the data before the fork; the child puts its descriptors in place and the parent
 * keeps the other ends. WaitUntil and Wait alternate Pump, which reads what has arrived, with
 * Ended, which reaps the child and sets status_. Other methods go by status_ to tell whether the
 * pid is still theirs. The destructor kills the group and reaps the child if need be.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace varn::test {

namespace {

// Descriptors are moved up here in the child before they are put in place, so
// none is overwritten before it has been copied.
constexpr int kFirstParkedFd = 256;
constexpr int kPollRoundMs = 20;

// The exit code, as a shell gives it: 128 + the signal that ended the program.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

void SetFlags(int fd, int flags) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | flags); }

// This process's environment with the additions.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [n, v] : extra) replaced = replaced || n == name;
    // With TERM=xterm inherited and TERM=ansi in extra, the inherited entry is dropped here and
    // the new one added below, so the child does not see both.
    if (!replaced) out.push_back(entry);
  }
  // Of two settings of one name the later wins, as with two setenv calls.
  for (std::size_t i = 0; i < extra.size(); ++i) {
    bool overridden = false;
    for (std::size_t j = i + 1; j < extra.size(); ++j) overridden = overridden || extra[j].first == extra[i].first;
    if (!overridden) out.push_back(extra[i].first + "=" + extra[i].second);
  }
  return out;
}

// The pointers lead into the strings, which must outlive them and stay unchanged meanwhile. Exec
// finds the end of the list by the null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> raw;
  for (auto& s : strings) raw.push_back(s.data());
  raw.push_back(nullptr);
  return raw;
}

}  // namespace

ChildProcess::ChildProcess(const ChildLaunch& launch) { Start(launch); }

void ChildProcess::Start(const ChildLaunch& launch) {
  const bool terminal = launch.in == Stream::kTerminal || launch.out == Stream::kTerminal || launch.err == Stream::kTerminal;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, sock[2] = {-1, -1};
  if (terminal) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(launch.rows);
    size.ws_col = static_cast<unsigned short>(launch.columns);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    ::tcgetattr(slave_, &initialMode_);
  }
  if ((launch.in == Stream::kPipe && ::pipe2(in, O_CLOEXEC) != 0) ||
      (launch.out == Stream::kPipe && ::pipe2(out, O_CLOEXEC) != 0) ||
      (launch.err == Stream::kPipe && ::pipe2(err, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe");
  if (launch.outPipeSize > 0 && out[1] >= 0) ::fcntl(out[1], F_SETPIPE_SZ, launch.outPipeSize);
  if (launch.socketAt3 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock) != 0)
    throw std::runtime_error("socketpair");

  // Each of the child's descriptors and where it comes from (-1: /dev/null).
  std::vector<std::pair<int, int>> placed;
  const Stream streams[3] = {launch.in, launch.out, launch.err};
  const int pipeEnds[3] = {in[0], out[1], err[1]};
  for (int fd = 0; fd < 3; ++fd) {
    switch (streams[fd]) {
      case Stream::kPipe: placed.emplace_back(fd, pipeEnds[fd]); break;
      case Stream::kTerminal: placed.emplace_back(fd, slave_); break;
      case Stream::kNull: placed.emplace_back(fd, -1); break;
      case Stream::kInherit: placed.emplace_back(fd, fd); break;
    }
  }
  if (launch.socketAt3) placed.emplace_back(3, sock[1]);
  for (const auto& d : launch.descriptors) placed.push_back(d);
  int highest = 2;
  for (const auto& [target, source] : placed) highest = std::max(highest, target);

  std::vector<std::string> args = launch.argv;
  std::vector<char*> argv = Pointers(args);
  std::vector<std::string> env = Environment(launch.environment);
  std::vector<char*> envp = Pointers(env);
  const std::string program = !launch.program.empty() ? launch.program : launch.argv.empty() ? "" : launch.argv[0];
  const bool holdSlave = launch.holdSlave;
  // All the child needs is made here: nothing is allocated between fork and
  // exec (another thread may have held the allocator's lock at the fork).
  std::vector<int> parked(placed.size(), -1);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // Either way the child leads a group whose number is its pid, which Kill relies on. The new
    // session also lets the pty become the controlling terminal, so that its Ctrl-C and hang-up
    // signals reach the program.
    if (terminal) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
    } else {
      ::setpgid(0, 0);
    }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // For the pairs (3, 4) and (4, 3), copying directly would put 4 over 3 and then copy that same
    // file back onto 4. With both parked at 256 or above first, the two are swapped.
    for (std::size_t i = 0; i < placed.size(); ++i)
      parked[i] = ::fcntl(placed[i].second < 0 ? null : placed[i].second, F_DUPFD_CLOEXEC, kFirstParkedFd);
    for (std::size_t i = 0; i < placed.size(); ++i) ::dup2(parked[i], placed[i].first);  // dup2 clears close-on-exec
    ::close_range(static_cast<unsigned>(highest) + 1, ~0u, 0);
    if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) ::_exit(126);
    // The group goes first: once root's user id is given up, the process may no longer change its
    // group.
    if (launch.user && (::setgid(*launch.user) != 0 || ::setuid(*launch.user) != 0)) ::_exit(125);
    for (int fd : launch.closed) ::close(fd);
    // The body runs in the forked copy, with no new program. Leaving by _exit skips the parent's
    // exit handlers and its unflushed output, which the copy would otherwise write a second time.
    if (launch.body) {
      environ = envp.data();
      ::_exit(launch.body());
    }
    ::execvpe(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (!terminal) ::setpgid(pid_, pid_);  // as the child does: a kill of the group at once reaches it
  ::signal(SIGPIPE, SIG_IGN);
  // Readable once the child ends: a wait ends then, not at its next round.
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  // As long as the parent holds a write end too, reading the other end would not report the end of
  // the stream when the program exits.
  for (int fd : {in[0], out[1], err[1], sock[1]})
    if (fd >= 0) ::close(fd);
  if (terminal) {
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    SetFlags(master_, O_NONBLOCK);
    // A held slave keeps the terminal open after the program has gone, so reading the master then
    // gives EAGAIN and not EIO.
    if (!holdSlave) {
      ::close(slave_);
      slave_ = -1;
    } else {
      ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    }
  }
  in_ = in[1];
  out_ = launch.out == Stream::kTerminal ? master_ : out[0];
  // With both streams on the terminal, out_ takes the master and err_ stays -1, so their text
  // arrives together in output_[0] and the master is not polled twice.
  err_ = launch.err == Stream::kTerminal && launch.out != Stream::kTerminal ? master_ : err[0];
  socket_ = sock[0];
  drainOut_ = launch.drainOut;
  for (int fd : {out_, err_, socket_})
    if (fd >= 0 && fd != master_) SetFlags(fd, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  Kill();  // the whole group: whatever the program itself started goes too
  if (!status_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (int fd : {in_, out_ == master_ ? -1 : out_, err_ == master_ ? -1 : err_, socket_, master_, slave_, pidFd_})
    if (fd >= 0) ::close(fd);
}

bool ChildProcess::Send(std::string_view bytes) {
  return SendTo(socket_ >= 0 ? socket_ : in_ >= 0 ? in_ : master_, bytes);
}

bool ChildProcess::SendToTerminal(std::string_view bytes) { return SendTo(master_, bytes); }

bool ChildProcess::SendTo(int fd, std::string_view bytes) {
  if (fd < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      Pump(10);  // a full pty: what the program wrote meanwhile is read first
      continue;
    }
    // SIGPIPE is ignored since Start, so writing to a program that has closed its input fails here
    // with EPIPE and does not end the test.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ChildProcess::ReadFrom(int index) {
  const int fd = index == 0 ? out_ : index == 1 ? err_ : socket_;
  bool got = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      output_[index].append(buffer, static_cast<std::size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // 0 at a pipe's end, EIO at a pty's once the program has gone.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) atEnd_[index] = true;
    return got;
  }
}

bool ChildProcess::Pump(int timeoutMs) {
  pollfd polled[4];
  int which[4];
  nfds_t n = 0;
  const int fds[3] = {drainOut_ ? out_ : -1, err_, socket_};
  for (int i = 0; i < 3; ++i) {
    // A stream at its end stays ready for poll, and would make the wait return at once round after
    // round.
    if (fds[i] < 0 || atEnd_[i]) continue;
    polled[n] = {fds[i], POLLIN, 0};
    which[n++] = i;
  }
  // The pidfd wakes the poll when the program ends; -1 marks it as nothing to read. Once the child
  // is reaped it is left out, since it stays readable.
  if (pidFd_ >= 0 && !status_) {
    polled[n] = {pidFd_, POLLIN, 0};
    which[n++] = -1;
  }
  if (n == 0) {
    if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
  }
  if (::poll(polled, n, timeoutMs) <= 0) return false;
  bool got = false;
  // The read stands before "|| got": the other way round, streams after the first that gave bytes
  // would be skipped.
  for (nfds_t i = 0; i < n; ++i)
    if (polled[i].revents != 0 && which[i] >= 0) got = ReadFrom(which[i]) || got;
  return got;
}

bool ChildProcess::Ended() {
  if (status_) return true;
  int status = 0;
  rusage usage{};
  // Success reaps the child, and a second wait for the same pid would fail, so the status is kept.
  // A result of 0 means it still runs.
  if (::wait4(pid_, &status, WNOHANG, &usage) != pid_) return false;
  peakKib_ = usage.ru_maxrss;
  status_ = status;
  return true;
}

bool ChildProcess::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (condition()) return true;
    if (Ended()) {
      // The program may have left bytes in the pipes; they are taken before the condition is asked
      // a last time.
      while (Pump(0)) {
      }
      return condition();
    }
    if (std::chrono::steady_clock::now() > deadline) return condition();
    Pump(kPollRoundMs);
  }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds patience) {
  WaitUntil([this] { return Ended(); }, patience);
  if (!status_) return std::nullopt;
  // WaitUntil returns as soon as its condition sees the end, ahead of its own draining, so the
  // remaining output is read here.
  while (Pump(0)) {
  }
  return ExitCode(*status_);
}

// Leaves the output in the pipes, so a program that writes more than they hold blocks, and the
// result is nullopt once the patience runs out.
std::optional<int> ChildProcess::WaitWithoutReading(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!Ended() && std::chrono::steady_clock::now() < deadline) {
    pollfd ended{pidFd_, POLLIN, 0};
    if (pidFd_ < 0 || ::poll(&ended, 1, kPollRoundMs) < 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollRoundMs));
  }
  if (!status_) return std::nullopt;
  return ExitCode(*status_);
}


void ChildProcess::Signal(int signal) const { ::kill(pid_, signal); }

void ChildProcess::Kill() const {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  // Once reaped, the pid may belong to another process.
  if (!status_) ::kill(pid_, SIGKILL);  // in case it left its group
}

void ChildProcess::CloseInput() {
  // The -1 makes a later Send go to the terminal, or fail if there is none, and keeps the
  // destructor from closing a number that may be in use again.
  for (int* fd : {&in_, &socket_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void ChildProcess::CloseOutput() {
  if (out_ >= 0 && out_ != master_) ::close(out_);
  out_ = -1;
}

void ChildProcess::TakeErrors() {
  if (err_ >= 0 && !atEnd_[1]) ReadFrom(1);
}

termios ChildProcess::TerminalMode() const {
  // Without a terminal both descriptors are -1, tcgetattr fails and the zeroed mode is returned.
  termios mode{};
  ::tcgetattr(slave_ >= 0 ? slave_ : master_, &mode);
  return mode;
}

CommandResult RunCommand(const std::string& commandLine, std::chrono::milliseconds patience) {
  ChildLaunch launch;
  launch.argv = {"/bin/sh", "-c", commandLine};
  launch.in = launch.err = Stream::kInherit;
  ChildProcess child(launch);
  CommandResult result;
  if (child.Wait(patience)) {
    const int status = *child.RawStatus();
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  } else {
    // Out of patience: the program still runs and is killed when child goes out of scope, and
    // result.out holds what came so far. A death by signal gives 128 as well, without the signal
    // number that ExitCode adds.
    result.code = 128;
  }
  result.out = child.out();
  return result;
}

}  // namespace varn::test
