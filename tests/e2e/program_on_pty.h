// A real program of ours on a pseudo-terminal of 80x25, its output rendered by
// the independent test terminal (UTF-8, as our host terminal writes it), keys
// typed as a terminal sends them.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/vterm_screen.h"

namespace varn::test {

class ProgramOnPty {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  // A wait for the screen gives up after this long by default: the program has
  // hung or shows something else. Generous, so a loaded machine never fails a test.
  static constexpr std::chrono::seconds kPatience{20};

  // Runs argv (argv[0] the program's path) in directory (or here, when empty)
  // with TERM=xterm and the extra environment.
  explicit ProgramOnPty(const std::vector<std::string>& argv, const std::string& directory = {},
                        const Environment& environment = {}, std::chrono::seconds patience = kPatience)
      : patience_(patience) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm", 1);
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<std::string> args = argv;
      std::vector<char*> raw;
      for (auto& a : args) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~ProgramOnPty() {
    if (!exitStatus_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    ::close(master_);
  }
  ProgramOnPty(const ProgramOnPty&) = delete;
  ProgramOnPty& operator=(const ProgramOnPty&) = delete;

  void Type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t n = ::write(master_, keys.data(), keys.size());
      if (n < 0 && errno == EAGAIN) {
        Pump(10);
        continue;
      }
      if (n <= 0) throw std::runtime_error("write to the pty failed");
      keys.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads output until the condition holds of the screen; false when the
  // program ended or time ran out first.
  bool WaitFor(const std::function<bool(const VtermScreen&)>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    for (;;) {
      if (condition(screen_)) return true;
      if (std::chrono::steady_clock::now() > deadline || (!Pump(50) && Exited())) return condition(screen_);
    }
  }
  // Waits for a row to read text (trailing blanks dropped).
  bool WaitForRow(int row, const std::string& text) {
    return WaitFor([&](const VtermScreen& s) { return Row(s, row) == text; });
  }
  // Waits for the text anywhere on the screen.
  bool WaitForText(const std::string& text) {
    return WaitFor([&](const VtermScreen& s) {
      for (int r = 1; r <= s.Rows(); ++r)
        if (s.RowText(r).find(text) != std::string::npos) return true;
      return false;
    });
  }

  // Waits for the program to end and gives its exit code (nothing on a signal or when it did not end).
  std::optional<int> WaitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (!Exited() && std::chrono::steady_clock::now() < deadline) Pump(50);
    while (Pump(0)) {
    }
    if (!exitStatus_ || !WIFEXITED(*exitStatus_)) return std::nullopt;
    return WEXITSTATUS(*exitStatus_);
  }

  // The terminal's mode as the program left it (meaningful after it ended).
  termios Mode() const {
    termios t{};
    ::tcgetattr(master_, &t);
    return t;
  }

  const VtermScreen& screen() const { return screen_; }
  // Every byte the program wrote so far.
  const std::string& Output() const { return output_; }
  std::string Row(int row) const { return Row(screen_, row); }
  static std::string Row(const VtermScreen& s, int row) {
    std::string text = s.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::string ScreenText() const {
    std::string text;
    for (int r = 1; r <= screen_.Rows(); ++r) text += Cp437RowAsUtf8(Row(r)) + "\n";
    return text;
  }

 private:
  // Feeds what output there is within timeoutMs; false when none came.
  bool Pump(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the program has gone
    output_.append(buffer, static_cast<std::size_t>(n));
    screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), Encoding::kUtf8);
    return true;
  }
  bool Exited() {
    if (exitStatus_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) exitStatus_ = status;
    return exitStatus_.has_value();
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  std::chrono::seconds patience_;
  std::string output_;
  VtermScreen screen_;
};

}  // namespace varn::test
