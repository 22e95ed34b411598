// The door layer end to end: the tiny door program started as a BBS starts a
// door, the caller on pipes. Its stream, rendered by an independent terminal
// with a BBS caller's rules, must show on every screen the text and colours of
// the sysop's console rows 1-24; and the sysop view's socket is watched and
// driven (F10 ejects the caller).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/unix_socket_client.h"
#include "support/child_process.h"
#include "support/test_machine.h"
#include "support/vterm_screen.h"

namespace varn {
namespace {

using namespace std::chrono_literals;
using test::ConnectTo;

// The caller's end of a door process: the caller on stdin and stdout; what
// it writes to stderr is not looked at.
class DoorProcess {
 public:
  DoorProcess(const std::filesystem::path& dir, std::vector<std::string> args) : child_(Launch(dir, args)) {}
  // The caller's modem hangs up: both ends of the line close.
  void HangUp() {
    child_.CloseInput();
    child_.CloseOutput();
  }
  void Type(std::string_view keys) { ASSERT_TRUE(child_.Send(keys)); }
  // Everything the caller has been sent so far.
  std::string Read() {
    child_.Pump(0);
    return child_.out();
  }
  // Waits for the exit; -1 when it does not come within the time.
  int Wait(std::chrono::milliseconds limit = 10s) { return child_.Wait(limit).value_or(-1); }

 private:
  static test::ChildLaunch Launch(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    test::ChildLaunch launch;
    launch.argv = {VARN_DOOR_PROBE};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.directory = dir.string();
    launch.err = test::Stream::kInherit;
    return launch;
  }

  test::ChildProcess child_;
};

// The console as the probe dumped it.
struct ConsoleDump {
  std::vector<std::string> text;   // 25 rows of 80 CP437 bytes
  std::vector<std::string> attrs;  // 25 rows of 160 hex digits
  int Attr(int column, int row) const {
    return std::stoi(attrs[row - 1].substr((column - 1) * 2, 2), nullptr, 16);
  }
};

bool WaitForFile(const std::filesystem::path& path, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

ConsoleDump ReadDump(const std::filesystem::path& path) {
  ConsoleDump dump;
  const std::string all = test::ReadFileBytes(path);
  std::size_t pos = 0;
  while (pos < all.size()) {
    const std::size_t end = all.find('\n', pos);
    const std::string line = all.substr(pos, end - pos);
    dump.text.push_back(line.substr(0, 80));
    dump.attrs.push_back(line.substr(81));
    pos = end + 1;
  }
  return dump;
}

// Rows 1..rows of the rendered screen against the dump: glyph, colours, blink.
std::string Differences(const test::VtermScreen& screen, const ConsoleDump& dump, int rows) {
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const test::ScreenCell cell = screen.CellAt(column, row);
      const std::uint8_t ch = static_cast<std::uint8_t>(dump.text[row - 1][column - 1]);
      const int attr = dump.Attr(column, row);
      const bool blank = ch == ' ' && cell.ch == ' ';
      const bool same = cell.ch == ch && cell.bg == ((attr >> 4) & 7) && cell.blink == ((attr & 0x80) != 0) &&
                        (blank || cell.fg == (attr & 15));
      if (!same) {
        out += "row " + std::to_string(row) + " column " + std::to_string(column) + ": caller sees '" +
               std::string(1, static_cast<char>(cell.ch)) + "' " + std::to_string(cell.fg) + "/" +
               std::to_string(cell.bg) + ", console has '" + std::string(1, static_cast<char>(ch)) +
               "' attr " + std::to_string(attr) + "\n";
        break;  // one a row is enough to read
      }
    }
  }
  return out;
}

class DoorEndToEnd : public ::testing::Test {
 protected:
  DoorEndToEnd() {
    dir_.Write("node1.dat", "\r\n");  // the built-in UART driver on the port INFO.1 names
    dir_.Write("info.1", "2\r\n3\r\nx\r\nx\r\n42\r\nJohn Smith\r\nx\r\nx\r\n1\r\n19200\r\n0\r\n");
    // An ANSI picture: colours, a cursor move, a clear to end of line.
    dir_.Write("PICTURE.ANS",
               "\x1b[1;33;44mPicture\x1b[0m\r\n\x1b[5;20H\x1b[31mred at 20,5\x1b[K\r\n"
               "\x1b[1;5;32mblink\x1b[0m plain\x1a never shown");
  }
  std::filesystem::path Screen(int n) const { return dir_ / ("screen" + std::to_string(n) + ".txt"); }
  test::TempDir dir_;
};

TEST_F(DoorEndToEnd, CallerSeesWhatTheConsoleShowsOnEveryScreen) {
  DoorProcess door(dir_.path(), {"1", "--dump-dir=" + dir_.str()});
  const std::string keys = "xP7Q";
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(WaitForFile(Screen(n))) << "screen " << n << " never came";
    std::this_thread::sleep_for(20ms);  // the flush before the dump has reached the pipe
    test::VtermScreen caller;           // the whole stream so far, from a fresh terminal
    caller.Feed(door.Read());
    const ConsoleDump dump = ReadDump(Screen(n));
    EXPECT_EQ(Differences(caller, dump, 24), "") << "screen " << n;
    door.Type(std::string(1, keys[n - 1]));
  }
  door.Type("Q");
  EXPECT_EQ(door.Wait(), 0);
  const std::string stream = door.Read();
  EXPECT_EQ(stream.find("never shown"), std::string::npos) << "the Ctrl-Z ends the picture";
  EXPECT_NE(stream.find("Bye"), std::string::npos);
  EXPECT_EQ(stream.find("Dos 5.0+ Detected"), std::string::npos) << "sysop lines never go to the caller";
}

TEST_F(DoorEndToEnd, CallerHangsUpInTheKeyWait) {
  DoorProcess door(dir_.path(), {"1", "--dump-dir=" + dir_.str()});
  ASSERT_TRUE(WaitForFile(Screen(1)));
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0) << "the carrier-lost ending, through DoorShutdown";
}

std::string ReadFor(int fd, std::chrono::milliseconds time) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

TEST_F(DoorEndToEnd, SysopViewWatchesAndF10Ejects) {
  const std::filesystem::path socketPath = dir_ / "view.sock";
  DoorProcess door(dir_.path(), {"1", "--dump-dir=" + dir_.str(), "--sysop-view=" + socketPath.string()});
  ASSERT_TRUE(WaitForFile(Screen(1)));

  struct stat st {};
  ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "owner only";

  // Two watchers; one leaves without a word, the other stays.
  const int leaver = ConnectTo(socketPath);
  ASSERT_GE(leaver, 0);
  ReadFor(leaver, 100ms);
  ::close(leaver);
  const int watcher = ConnectTo(socketPath);
  ASSERT_GE(watcher, 0);
  test::VtermScreen sysop;
  sysop.Feed(ReadFor(watcher, 400ms), test::Encoding::kUtf8);
  const ConsoleDump dump = ReadDump(Screen(1));
  for (int row : {1, 5, 9}) {
    EXPECT_EQ(sysop.RowText(row), dump.text[row - 1]) << "row " << row << " of the sysop's screen";
  }
  EXPECT_EQ(sysop.RowText(25).substr(0, 10), "JOHN SMITH") << "the status line shows on the view";

  // A key typed on the view is a local key: the door answers it to the caller.
  ASSERT_EQ(::write(watcher, "k", 1), 1);
  ASSERT_TRUE(WaitForFile(Screen(2)));
  std::this_thread::sleep_for(20ms);
  EXPECT_NE(door.Read().find("Key: k"), std::string::npos);

  ASSERT_EQ(::write(watcher, "\x1b[21~", 5), 5);  // F10
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_NE(door.Read().find("The SYSOP has terminated the game and is returning you to the BBS!"),
            std::string::npos);
  ::close(watcher);
  EXPECT_FALSE(std::filesystem::exists(socketPath)) << "the socket goes with the run";
}

TEST_F(DoorEndToEnd, SysopViewPathRules) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> prepare;
    bool viewStarts;
  };
  const Case cases[] = {
      {"a stale socket of an earlier run is replaced",
       [](const std::filesystem::path& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);  // the node stays behind, as after a crash
       },
       true},
      {"a sysop's file is left alone",
       [](const std::filesystem::path& p) { test::WriteFileBytes(p, "mine"); }, false},
      {"a link is not followed",
       [](const std::filesystem::path& p) {
         test::WriteFileBytes(p.string() + ".target", "mine");
         std::filesystem::create_symlink(p.string() + ".target", p);
       },
       false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.Write("node1.dat", "\r\n");
    dir.Write("info.1", test::ReadFileBytes(dir_ / "info.1"));
    const std::filesystem::path path = dir / "view.sock";
    c.prepare(path);
    DoorProcess door(dir.path(), {"1", "--dump-dir=" + dir.str(), "--sysop-view=" + path.string()});
    ASSERT_TRUE(WaitForFile(dir / "screen1.txt")) << c.name << ": the caller is served either way";
    const int fd = ConnectTo(path);
    EXPECT_EQ(fd >= 0, c.viewStarts) << c.name;
    if (fd >= 0) ::close(fd);
    if (!c.viewStarts) {
      EXPECT_EQ(test::ReadFileBytes(path), "mine") << c.name;
    }
    door.Type("Q");
    EXPECT_EQ(door.Wait(), 0) << c.name;
  }
}

TEST_F(DoorEndToEnd, AStalledWatcherDoesNotHoldUpTheCaller) {
  const std::filesystem::path socketPath = dir_ / "view.sock";
  DoorProcess door(dir_.path(), {"1", "--dump-dir=" + dir_.str(), "--sysop-view=" + socketPath.string()});
  ASSERT_TRUE(WaitForFile(Screen(1)));
  const int stalled = ConnectTo(socketPath);  // never reads
  ASSERT_GE(stalled, 0);
  // Screens that change every cell, one after the other: far more than the
  // socket holds, while the watcher takes nothing.
  for (int n = 2; n <= 80; ++n) {
    door.Type("F");
    for (int tries = 0; tries < 1000 && !std::filesystem::exists(Screen(n)); ++tries) {
      door.Read();  // the caller keeps up
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(std::filesystem::exists(Screen(n))) << "the caller was held up at screen " << n;
  }
  // The view gave the watcher up: what was sent, then the end of the stream.
  ::fcntl(stalled, F_SETFL, O_NONBLOCK);
  bool closed = false;
  for (const auto end = std::chrono::steady_clock::now() + 5s;
       !closed && std::chrono::steady_clock::now() < end;) {
    char buffer[65536];
    const ssize_t n = ::read(stalled, buffer, sizeof buffer);
    if (n == 0) closed = true;
    if (n < 0) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(closed) << "the stalled watcher was dropped";
  door.Type("Q");
  EXPECT_EQ(door.Wait(), 0);
  ::close(stalled);
}

}  // namespace
}  // namespace varn
