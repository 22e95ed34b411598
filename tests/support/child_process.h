// A program started in a child process for a test or a benchmark: its argv,
// environment, directory and descriptors (pipes, a pty, a socket pair, or the
// parent's own descriptors) as given; output drained while it runs so it never
// blocks on a full pipe; every wait bounded; its process group killed when the
// object goes, so a program that hangs fails the test instead of stopping it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varn::test {

// What one of the child's descriptors 0-2 is.
enum class Stream {
  kPipe,      // a pipe to this side
  kTerminal,  // the pty's slave (the pty becomes the child's controlling terminal)
  kNull,      // /dev/null
  kInherit,   // this process's own
};

struct ChildLaunch {
  std::vector<std::string> argv;  // argv[0] the path, or a name looked up in PATH
  std::string program;            // the file run, when it is not argv[0]
  std::string directory;          // where it runs (here when empty)
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of this one's
  Stream in = Stream::kPipe, out = Stream::kPipe, err = Stream::kPipe;
  int rows = 25, columns = 80;  // the pty's size
  // This side keeps the pty's slave open too (to read its mode before the
  // child starts); the master then sees no hang-up when the child ends.
  bool holdSlave = false;
  int outPipeSize = 0;  // the stdout pipe's capacity when not 0 (F_SETPIPE_SZ)
  bool drainOut = true;  // false: stdout is never read (a caller that stalls)
  bool socketAt3 = false;  // one end of a socket pair at descriptor 3
  // Descriptors of this process placed at numbers in the child: {child's, ours},
  // after 0-2 (so one of them may stand in for a stream).
  std::vector<std::pair<int, int>> descriptors;
  std::vector<int> closed;      // closed in the child last of all (of 0, 1, 2)
  std::optional<uid_t> user;    // run as this user and group (this side must be root)
  std::function<int()> body;    // run in the child instead of a program; its result the exit code
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildLaunch& launch);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes all of bytes to the child's input: the socket at 3 when there is
  // one, else the pty, else the stdin pipe. False when they could not all go.
  bool Send(std::string_view bytes);
  // Writes to the pty whatever the child's input is.
  bool SendToTerminal(std::string_view bytes);
  // What the child wrote: stdout (or the pty), stderr, the socket.
  const std::string& out() const { return output_[0]; }
  const std::string& err() const { return output_[1]; }
  const std::string& socket() const { return output_[2]; }

  // Reads what arrives within timeoutMs (0: what is there now); true when
  // anything came.
  bool Pump(int timeoutMs);
  // Reads until the condition holds, the child ends or patience runs out; the condition's last value.
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience);
  // Waits for the end, reading; the exit code (128 + signal), or nothing when
  // it had not ended within patience (it goes on running).
  std::optional<int> Wait(std::chrono::milliseconds patience);
  // The same without reading stdout or stderr (a caller that has stopped reading).
  std::optional<int> WaitWithoutReading(std::chrono::milliseconds patience);
  bool Ended();
  // The wait status as waitpid gave it, once it has ended.
  std::optional<int> RawStatus() const { return status_; }
  // The most memory it held at once (its peak resident set), once it has ended.
  long PeakKib() const { return peakKib_; }

  void Signal(int signal) const;
  // SIGKILL to the child's process group.
  void Kill() const;
  // This side's end of stdin (or the socket) closes.
  void CloseInput();
  // This side stops reading stdout: its end closes (the child's writes fail).
  void CloseOutput();
  // Reads stderr now, without waiting (for a child whose stdout is not drained).
  void TakeErrors();

  // The pty's master, or -1; its mode is the slave's.
  int terminal() const { return master_; }
  termios TerminalMode() const;
  // The pty's mode as it was before the child started.
  const termios& InitialTerminalMode() const { return initialMode_; }

 private:
  void Start(const ChildLaunch& launch);
  bool ReadFrom(int index);
  bool SendTo(int fd, std::string_view bytes);

  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1;
  int in_ = -1, out_ = -1, err_ = -1, socket_ = -1, pidFd_ = -1;
  std::string output_[3];
  termios initialMode_{};
  bool drainOut_ = true;
  bool atEnd_[3] = {false, false, false};
  std::optional<int> status_;
  long peakKib_ = 0;
};

// A shell command line run to its end: its exit code (128 for a signal or a
// run that outlasted patience, killed then) and what it printed on stdout;
// stdin and stderr are this process's.
struct CommandResult {
  int code = -1;
  std::string out;
};
CommandResult RunCommand(const std::string& commandLine, std::chrono::milliseconds patience);

}  // namespace varn::test
