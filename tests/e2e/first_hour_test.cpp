// A new sysop's first hour, in the README's order, on the real package: the
// .deb that cpack makes of this build installed with dpkg (into a scratch root,
// so the test needs no root and never touches the machine's own packages), a
// game directory made with the installed varn-gamedir, VARNCFG's first run and
// I on a pty, LORD starting the entry it wrote for a caller who comes in over
// Telnet on loopback, an award in PLAYER.DAT, U, and the package removed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/game_process.h"
#include "e2e/program_on_pty.h"
#include "game/visit_record.h"
#include "support/child_process.h"
#include "support/test_machine.h"
#include "support/vterm_screen.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using test::DemoInstallation;
using test::ProgramOnPty;
using test::ReadFileBytes;
using test::TempDir;

constexpr std::chrono::seconds kPatience{30};
constexpr const char* kMenuPrompt = "  Your Command, Sysop? :";
constexpr std::size_t kRecordSize = 236;
constexpr std::size_t kGoldOffset = 109;
// Frozen at this moment, the game's draws are the same on every run: the
// joust's draw then makes "L" the winning aim (700 gold at level 1).
constexpr const char* kFrozenClock = "2026-12-23 12:00:07";
constexpr char kWinningAim = 'L';
constexpr std::int32_t kLevelOneLeftAward = 700;

// A shell command's exit code and what it printed on stdout; the bound is a
// hang guard only, inside the test's own time limit.
using Result = test::CommandResult;
constexpr std::chrono::seconds kShellPatience{280};
Result Shell(const std::string& command) { return test::RunCommand(command, kShellPatience); }
std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

std::int32_t GoldOf(const std::string& players, std::size_t record) {
  std::int32_t gold = 0;
  std::memcpy(&gold, players.data() + record * kRecordSize + kGoldOffset, sizeof gold);
  return gold;
}

// dpkg on a root of its own: an empty package database under root.
class ScratchRoot {
 public:
  explicit ScratchRoot(const fs::path& root) : root_(root) {
    fs::create_directories(root / "var/lib/dpkg/info");
    fs::create_directories(root / "var/lib/dpkg/updates");
    test::WriteFileBytes(root / "var/lib/dpkg/status", "");
  }
  // The package's dependencies (the C library, the C++ runtime) are the
  // machine's, not in this root's database.
  Result Dpkg(const std::string& arguments) const {
    return Shell("dpkg --root=" + Quote(root_) + " --log=" + Quote(root_ / "dpkg.log") +
                 " --force-not-root --force-depends " + arguments + " 2>&1");
  }
  // What the root holds besides dpkg's own files.
  std::set<std::string> Contents() const {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string path = fs::relative(entry.path(), root_).string();
      if (path.rfind("var", 0) != 0 && path != "dpkg.log") paths.insert(path);
    }
    return paths;
  }

 private:
  fs::path root_;
};

// A Telnet caller on a loopback TCP connection: it agrees to the options the
// door offers, as a client does, and renders what it is sent with the
// independent terminal emulator.
class TelnetCaller {
 public:
  static constexpr unsigned char kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kSb = 250,
                                 kSe = 240;

  // Connects to a fresh listener on 127.0.0.1; doorSocket() is the BBS's end.
  TelnetCaller() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no loopback listener");
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client_ < 0 || ::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("no connection to the loopback listener");
    door_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (door_ < 0) throw std::runtime_error("accept failed");
  }
  ~TelnetCaller() {
    if (door_ >= 0) ::close(door_);
    ::close(client_);
  }
  int doorSocket() const { return door_; }
  // The BBS has handed its end to the door.
  void CloseDoorSide() {
    ::close(door_);
    door_ = -1;
  }

  void Type(const std::string& keys) { Send(keys); }
  bool WaitForText(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!Shows(text)) {
      if (std::chrono::steady_clock::now() > deadline || !Pump(100)) return Shows(text);
    }
    return true;
  }
  // Reads until the door hangs up; true when it did within the patience.
  bool WaitForHangUp() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!closed_ && std::chrono::steady_clock::now() < deadline) Pump(100);
    return closed_;
  }
  std::string Row(int row) const {
    std::string text = screen_.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::string ScreenText() const {
    std::string text;
    for (int row = 1; row <= screen_.Rows(); ++row) text += Row(row) + "\n";
    return text;
  }
  const std::string& commands() const { return commands_; }

 private:
  bool Shows(const std::string& text) const {
    for (int row = 1; row <= screen_.Rows(); ++row)
      if (screen_.RowText(row).find(text) != std::string::npos) return true;
    return false;
  }
  void Send(const std::string& bytes) {
    if (::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("send to the door failed");
  }
  // One read; false once the door has hung up or nothing came in time.
  bool Pump(int timeoutMs) {
    if (closed_) return false;
    pollfd fd{client_, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    std::string text;
    for (ssize_t i = 0; i < n; ++i) Take(static_cast<unsigned char>(buffer[i]), text);
    screen_.Feed(text);
    return true;
  }
  // The Telnet layer: IAC commands answered or skipped, IAC IAC a data byte.
  void Take(unsigned char byte, std::string& text) {
    switch (state_) {
      case State::kData:
        if (byte == kIac)
          state_ = State::kIac;
        else
          text += static_cast<char>(byte);
        return;
      case State::kIac:
        if (byte == kIac) {
          text += static_cast<char>(byte);
          state_ = State::kData;
        } else if (byte >= kWill && byte <= kDont) {
          verb_ = byte;
          state_ = State::kOption;
        } else {
          state_ = byte == kSb ? State::kSub : State::kData;
        }
        return;
      case State::kOption: {
        commands_ += std::string{static_cast<char>(verb_), static_cast<char>(byte)};
        // The door offers (WILL): the caller agrees (DO). Asked to do
        // something itself (DO), this plain client declines (WONT).
        if (verb_ == kWill) Send(std::string{char(kIac), char(kDo), static_cast<char>(byte)});
        if (verb_ == kDo) Send(std::string{char(kIac), char(kWont), static_cast<char>(byte)});
        state_ = State::kData;
        return;
      }
      case State::kSub:
        if (byte == kIac) state_ = State::kSubIac;
        return;
      case State::kSubIac:
        state_ = byte == kSe ? State::kData : State::kSub;
        return;
    }
  }

  enum class State { kData, kIac, kOption, kSub, kSubIac };
  int client_ = -1, door_ = -1;
  bool closed_ = false;
  State state_ = State::kData;
  unsigned char verb_ = 0;
  std::string commands_;
  test::VtermScreen screen_;
};

// LORD starting the program line of its list for node 1, as a BBS that hands
// the door a Telnet connection does: the socket as descriptor 3, stdin and
// stdout on /dev/null, stderr (the door log) appended to a file.
std::unique_ptr<test::ChildProcess> StartFromLord(const std::string& programLine, const fs::path& lordDir,
                                                  int socket, const fs::path& log) {
  const std::string program = programLine.substr(0, programLine.rfind(" *"));
  const int errors = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  test::ChildLaunch launch;
  launch.argv = {program, "1", "--line=telnet:3"};
  launch.directory = lordDir.string();
  launch.in = launch.out = launch.err = test::Stream::kNull;
  launch.descriptors = {{2, errors}, {3, socket}};
  const char* asan = std::getenv("ASAN_OPTIONS");
  launch.environment = {
      {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
      {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0"},
      {"FAKETIME", kFrozenClock},
      {"LD_PRELOAD", test::FakeTimeLibrary()}};
  auto varn = std::make_unique<test::ChildProcess>(launch);
  if (errors >= 0) ::close(errors);
  return varn;
}

std::optional<int> WaitForExit(test::ChildProcess& varn) {
  if (!varn.Wait(kPatience)) {
    varn.Kill();
    return std::nullopt;
  }
  const int status = *varn.RawStatus();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

TEST(FirstHourE2e, FromThePackageToAnAwardAndBack) {
  if (Shell("command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null").code != 0)
    GTEST_SKIP() << "dpkg is missing: the package's first hour is not tried";
  if (::access(test::FakeTimeLibrary().c_str(), R_OK) != 0)
    GTEST_SKIP() << "libfaketime is missing (scripts/install-deps.sh): the award cannot be made certain";
  TempDir work;

  // The package, installed.
  const Result cpack = Shell(VARN_CPACK " -G DEB --config " VARN_BINARY_DIR "/CPackConfig.cmake -B " +
                             Quote(work.path() / "packages") + " 2>&1");
  ASSERT_EQ(cpack.code, 0) << cpack.out;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(work.path() / "packages"))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << cpack.out;
  const ScratchRoot root(work.path() / "root");
  const Result installed = root.Dpkg("-i " + Quote(deb));
  ASSERT_EQ(installed.code, 0) << installed.out;
  const fs::path bin = work.path() / "root/usr/bin";

  // LORD's installation (the demo's), and the game's directory the sysop picks.
  DemoInstallation lord("--player=0 --remote", false);
  const fs::path gameDir = lord.LordDir().parent_path() / "doors" / "varn";
  const std::string playersBefore = ReadFileBytes(lord.LordDir() / "PLAYER.DAT");
  const std::string listBefore = ReadFileBytes(lord.LordDir() / "3RDPARTY.DAT");

  // The game directory, in one step.
  const Result made = Shell(Quote(bin / "varn-gamedir") + " " + Quote(gameDir));
  ASSERT_EQ(made.code, 0) << made.out;
  EXPECT_NE(made.out.find("cd " + gameDir.string() + " && ./varncfg"), std::string::npos) << made.out;

  // VARNCFG's first run: the four questions, then I.
  {
    ProgramOnPty varncfg({(gameDir / "varncfg").string()}, gameDir.string());
    ASSERT_TRUE(varncfg.WaitForRow(2, "<MORE>")) << varncfg.ScreenText();
    EXPECT_EQ(varncfg.Row(1), "VARN.CFG not found");
    varncfg.Type(" ");
    ASSERT_TRUE(varncfg.WaitForRow(8, "  BBS Name")) << varncfg.ScreenText();
    varncfg.Type("The Pit\r");
    ASSERT_TRUE(varncfg.WaitForRow(10, "  Sysops First and Last Name")) << varncfg.ScreenText();
    varncfg.Type("Joe Sysop\r");
    ASSERT_TRUE(varncfg.WaitForText("  LORD Directory")) << varncfg.ScreenText();
    varncfg.Type(lord.LordDir().string() + "\r");
    ASSERT_TRUE(varncfg.WaitForText("  Varnholt Directory")) << varncfg.ScreenText();
    varncfg.Type(gameDir.string() + "\r");
    ASSERT_TRUE(varncfg.WaitForRow(14, kMenuPrompt)) << varncfg.ScreenText();
    varncfg.Type("I");
    ASSERT_TRUE(varncfg.WaitForText("Varnholt has been installed!")) << varncfg.ScreenText();
    ASSERT_TRUE(varncfg.WaitForText("<MORE>")) << varncfg.ScreenText();
    varncfg.Type(" ");
    ASSERT_TRUE(varncfg.WaitForRow(14, kMenuPrompt)) << varncfg.ScreenText();
    varncfg.Type("E");
    EXPECT_EQ(varncfg.WaitForExit(), 0);
  }
  EXPECT_EQ(ReadFileBytes(gameDir / "VARN.CFG"),
            "The Pit\r\nJoe Sysop\r\n" + lord.LordDir().string() + "\r\n" + gameDir.string() + "\r\n");
  const std::string list = ReadFileBytes(lord.LordDir() / "3RDPARTY.DAT");
  const std::string programLine = gameDir.string() + "/VARN.EXE *";
  ASSERT_EQ(list, listBefore + programLine + "\r\n`0V`2arnholt\r\n");

  // LORD starts its entry for a caller over Telnet.
  const fs::path log = gameDir / "node1.log";
  {
    TelnetCaller caller;
    const auto varn = StartFromLord(Lines(list).end()[-2], lord.LordDir(), caller.doorSocket(), log);
    caller.CloseDoorSide();
    ASSERT_TRUE(caller.WaitForText("(D,M,T,Q)")) << caller.ScreenText() << ReadFileBytes(log);
    EXPECT_EQ(caller.Row(1), "  Varnholts - Training Grounds");
    EXPECT_NE(caller.commands().find(std::string{char(TelnetCaller::kWill), 1}), std::string::npos)
        << "the door offers echo";
    caller.Type("D");
    ASSERT_TRUE(caller.WaitForText("(J,S,Q)")) << caller.ScreenText();
    caller.Type("J");
    ASSERT_TRUE(caller.WaitForText("ight: ")) << caller.ScreenText();
    caller.Type(std::string(1, kWinningAim));
    ASSERT_TRUE(caller.WaitForText("<MORE>")) << caller.ScreenText();
    const std::string award = "You did it!  Your award is " + std::to_string(kLevelOneLeftAward) + " gold";
    EXPECT_TRUE(caller.WaitForText(award)) << caller.ScreenText();
    caller.Type(" ");
    ASSERT_TRUE(caller.WaitForText("(J,S,Q)")) << caller.ScreenText();
    caller.Type("Q");
    ASSERT_TRUE(caller.WaitForText("(D,M,T,Q)")) << caller.ScreenText();
    caller.Type("Q");
    EXPECT_TRUE(caller.WaitForHangUp());
    EXPECT_EQ(WaitForExit(*varn), 0) << ReadFileBytes(log);
  }

  // The award is in the caller's record, and only there; the visit is marked.
  const std::string players = ReadFileBytes(lord.LordDir() / "PLAYER.DAT");
  ASSERT_EQ(players.size(), playersBefore.size());
  EXPECT_EQ(GoldOf(players, 0), GoldOf(playersBefore, 0) + kLevelOneLeftAward);
  std::string expected = playersBefore;
  std::memcpy(expected.data() + kGoldOffset, players.data() + kGoldOffset, sizeof(std::int32_t));
  EXPECT_EQ(players, expected) << "bytes other than the award changed";
  const auto visits = VisitRecord::Decode(ReadFileBytes(gameDir / "VARN.DAT"));
  ASSERT_TRUE(visits);
  EXPECT_TRUE(visits->Visited(0));
  // The door log is where the BBS sent stderr: the door's start-up lines.
  EXPECT_NE(ReadFileBytes(log).find("Checking for RIP"), std::string::npos) << ReadFileBytes(log);

  // U takes the entry out again.
  {
    ProgramOnPty varncfg({(gameDir / "varncfg").string()}, gameDir.string());
    ASSERT_TRUE(varncfg.WaitForRow(14, kMenuPrompt)) << varncfg.ScreenText();
    varncfg.Type("U");
    ASSERT_TRUE(varncfg.WaitForText("Uninstalled!")) << varncfg.ScreenText();
    varncfg.Type("E");
    EXPECT_EQ(varncfg.WaitForExit(), 0);
  }
  EXPECT_EQ(ReadFileBytes(lord.LordDir() / "3RDPARTY.DAT"), listBefore);

  // The package removed: nothing of it is left; the sysop's game directory is.
  const Result removed = root.Dpkg("-r varn");
  ASSERT_EQ(removed.code, 0) << removed.out;
  EXPECT_EQ(root.Contents(), std::set<std::string>{});
  for (const char* kept : {"VARN.CFG", "VARN.DAT", "VARNA.DAT", "varn", "varncfg"})
    EXPECT_TRUE(fs::exists(gameDir / kept)) << kept;
}

}  // namespace
}  // namespace varn
