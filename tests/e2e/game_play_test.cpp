// The README's play command on a pseudo-terminal, as a newcomer runs it: the
// demo installation made in a directory, the game in local mode on the
// terminal, a quit, and the same player turned away on the next play.
#include <gtest/gtest.h>
#include <pty.h>

#include "e2e/game_process.h"
#include "game/visit_record.h"
#include "support/vterm_screen.h"

namespace varn::test {
namespace {

class PlayOnPty {
 public:
  static constexpr std::chrono::seconds kPatience{30};

  explicit PlayOnPty(const std::vector<std::string>& args) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      ::setenv("TERM", "xterm", 1);
      ::setenv("VARN_PLAY_BINARY", VARN_BINARY_DIR "/apps/varn", 1);
      std::vector<std::string> argv = {"/bin/bash", VARN_SOURCE_DIR "/play.sh"};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
  }
  ~PlayOnPty() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    ::close(master_);
  }
  PlayOnPty(const PlayOnPty&) = delete;
  PlayOnPty& operator=(const PlayOnPty&) = delete;

  void Type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("write to the pty failed");
    }
  }
  bool WaitForText(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      for (int row = 1; row <= screen_.Rows(); ++row) {
        if (screen_.RowText(row).find(text) != std::string::npos) return true;
      }
      Pump(50);
    }
    return false;
  }
  std::optional<int> WaitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      Pump(50);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }
  std::string Row(int row) const {
    std::string text = screen_.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

 private:
  void Pump(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), Encoding::kUtf8);
  }

  pid_t pid_ = -1;
  int master_ = -1;
  VtermScreen screen_{80, 25};
  std::optional<int> status_;
};

TEST(PlayCommand, PlaysLocallyOnTheTerminalAndKeepsTheDayInItsDirectory) {
  TempDir dir;
  {
    PlayOnPty play({"--class=thief", "--dir=" + dir.str()});
    ASSERT_TRUE(play.WaitForText("Your Command, Sly Tam? :"));
    EXPECT_EQ(play.Row(1), "  Varnholts - Training Grounds");
    // The status line is drawn by the key wait, just after the prompt reached the screen.
    ASSERT_TRUE(play.WaitForText("Varnholt - Node 1"));
    EXPECT_NE(play.Row(25).find("Varnholt - Node 1"), std::string::npos) << play.Row(25);
    play.Type("t");
    ASSERT_TRUE(play.WaitForText("Varnholts - Thief's Heaven"));
    play.Type("q");
    ASSERT_TRUE(play.WaitForText("Varnholts - Training Grounds"));
    play.Type("q");
    EXPECT_EQ(play.WaitForExit(), 0);
  }
  const auto visits = VisitRecord::Decode(ReadFileBytes(dir.path() / "varn" / "VARN.DAT"));
  ASSERT_TRUE(visits);
  EXPECT_TRUE(visits->Visited(42));  // the generator's level-5 thief
  {
    PlayOnPty play({"--dir=" + dir.str(), "--class=thief"});
    ASSERT_TRUE(play.WaitForText("train.  Return tommorow."));
    play.Type(" ");
    EXPECT_EQ(play.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace varn::test
