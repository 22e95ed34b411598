// A real program of ours on a pseudo-terminal of 80x25, its output rendered by
// the independent test terminal (UTF-8, as our host terminal writes it), keys
// typed as a terminal sends them.
#pragma once

#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/child_process.h"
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
      : child_(Launch(argv, directory, environment)), patience_(patience) {}

  void Type(std::string_view keys) {
    if (!child_.SendToTerminal(keys)) throw std::runtime_error("write to the pty failed");
    Render();
  }

  // Reads output until the condition holds of the screen; false when the
  // program ended or time ran out first.
  bool WaitFor(const std::function<bool(const VtermScreen&)>& condition) {
    return child_.WaitUntil(
        [&] {
          Render();
          return condition(screen_);
        },
        patience_);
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
    child_.Wait(patience_);
    Render();
    const std::optional<int> status = child_.RawStatus();
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
  }

  // The terminal's mode as the program left it (meaningful after it ended).
  termios Mode() const { return child_.TerminalMode(); }

  const VtermScreen& screen() const { return screen_; }
  // Every byte the program wrote so far.
  const std::string& Output() const { return child_.out(); }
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
  static ChildLaunch Launch(const std::vector<std::string>& argv, const std::string& directory,
                        const Environment& environment) {
    ChildLaunch launch;
    launch.argv = argv;
    launch.directory = directory;
    launch.environment = {{"TERM", "xterm"}};
    launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
    launch.in = launch.out = launch.err = Stream::kTerminal;
    return launch;
  }
  // Feeds the screen what output came since it was last fed.
  void Render() {
    const std::string& out = child_.out();
    if (rendered_ == out.size()) return;
    screen_.Feed(std::string_view(out).substr(rendered_), Encoding::kUtf8);
    rendered_ = out.size();
  }

  ChildProcess child_;
  std::chrono::seconds patience_;
  std::size_t rendered_ = 0;
  VtermScreen screen_;
};

}  // namespace varn::test
