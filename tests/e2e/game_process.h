// The real varn as LORD starts it: in a temporary LORD installation made by the
// demo generator, the binary copied into the game's directory, the caller on a
// pair of pipes, optionally under faketime for another date.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace varn::test {

inline std::string VarnBinary() { return VARN_BINARY_DIR "/apps/varn"; }

// DIR/lord and DIR/varn, made by demo/make_demo.py.
class DemoInstallation {
 public:
  // copyVarn false leaves the game's directory without a program, for one
  // installed another way.
  explicit DemoInstallation(const std::string& generatorArgs = "--player=0 --remote", bool copyVarn = true) {
    Generate(generatorArgs);
    if (copyVarn) {
      // A game directory as varn-gamedir makes it: LORD starts VARN.EXE.
      std::filesystem::copy_file(VarnBinary(), GameDir() / "varn");
      std::filesystem::create_symlink("varn", GameDir() / "VARN.EXE");
    }
  }
  void Generate(const std::string& generatorArgs) const {
    const std::string command =
        "python3 " VARN_SOURCE_DIR "/demo/make_demo.py " + dir_.str() + " " + generatorArgs + " >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make_demo.py failed: " + command);
  }
  std::filesystem::path LordDir() const { return dir_.path() / "lord"; }
  std::filesystem::path GameDir() const { return dir_.path() / "varn"; }
  std::string Read(const std::filesystem::path& path) const { return ReadFileBytes(path); }
  std::optional<std::string> GameFile(const std::string& name) const {
    if (!std::filesystem::exists(GameDir() / name)) return std::nullopt;
    return ReadFileBytes(GameDir() / name);
  }

 private:
  TempDir dir_;
};

// libfaketime's library, where Debian puts it for this machine's architecture.
inline std::string FakeTimeLibrary() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib/i386-linux-gnu",
                          "/usr/lib/arm-linux-gnueabihf", "/usr/lib"}) {
    const std::string path = std::string(dir) + "/faketime/libfaketime.so.1";
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  return "libfaketime.so.1";
}

class VarnProcess {
 public:
  static constexpr std::chrono::seconds kPatience{30};

  struct Options {
    std::vector<std::string> args = {"1"};
    std::string program = "varn";  // in the game's directory, as LORD's list names it
    std::optional<std::string>
        fakeTime;  // libfaketime's form: "@2026-12-23 12:00:00" runs, no "@" stands still
    // A file holding that form, read again at every look at the clock: the
    // test steps the program's clock by rewriting it (fakeTime must be unset).
    std::optional<std::string> fakeTimeFile;
  };

  VarnProcess(const std::filesystem::path& lordDir, const Options& options) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
      if (::chdir(lordDir.c_str()) != 0) ::_exit(126);
      const std::string binary = (lordDir.parent_path() / "varn" / options.program).string();
      std::vector<std::string> argv;
      if (options.fakeTime || options.fakeTimeFile) {
        ::setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
        // A sanitizer build's runtime wants to be the first library; libfaketime
        // goes before it, which does it no harm.
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv(
            "ASAN_OPTIONS",
            (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0").c_str(),
            1);
        // libfaketime preloaded directly: the faketime wrapper's shared clock
        // needs a named semaphore per process, and many runs started at once
        // collide on those names ("sem_open: File exists").
        if (options.fakeTime) {
          ::setenv("FAKETIME", options.fakeTime->c_str(), 1);
        } else {
          ::setenv("FAKETIME_TIMESTAMP_FILE", options.fakeTimeFile->c_str(), 1);
          ::setenv("FAKETIME_NO_CACHE", "1", 1);
        }
        ::setenv("LD_PRELOAD", FakeTimeLibrary().c_str(), 1);
      }
      argv.push_back(binary);
      argv.insert(argv.end(), options.args.begin(), options.args.end());
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    // Our ends are ours alone: a program started after this one (another
    // node of the same test) must not hold this caller's line open, or a
    // hang-up here would never reach this one.
    for (int fd : {in_, out_, err_}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
    ::fcntl(err_, F_SETFL, ::fcntl(err_, F_GETFL) | O_NONBLOCK);
  }
  ~VarnProcess() {
    if (in_ >= 0) ::close(in_);
    if (!status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    ::close(out_);
    ::close(err_);
  }
  VarnProcess(const VarnProcess&) = delete;
  VarnProcess& operator=(const VarnProcess&) = delete;

  void Send(const std::string& keys) {
    if (in_ >= 0 && ::write(in_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("write to varn failed");
    }
  }
  // A signal to the program, as the BBS or the system sends one.
  void Signal(int signal) const { ::kill(pid_, signal); }
  // The caller hangs up.
  void HangUp() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // Reads output until it holds text after `from`, or the program ends, or patience runs out.
  bool WaitFor(const std::string& text, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !Pump(100))
        return output_.find(text, from) != std::string::npos;
    }
    return true;
  }
  // Waits for the end; the exit code (or 128 + signal).
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!status_) {
      Pump(20);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
      }
    }
    while (Pump(0)) {
    }
    return *status_;
  }
  // Takes whatever output has arrived, without waiting.
  void TakeAvailable() { Pump(0); }
  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }

 private:
  // One round of reading; false once both pipes are at their end.
  bool Pump(int timeoutMs) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    ::poll(fds, 2, timeoutMs);
    bool open = false;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      for (;;) {
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? output_ : errors_).append(buffer, static_cast<std::size_t>(n));
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) open = true;
        break;
      }
    }
    return open;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string output_, errors_;
  std::optional<int> status_;
};

}  // namespace varn::test
