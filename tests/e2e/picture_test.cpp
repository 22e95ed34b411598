// The joust picture on the real varn, a caller on pipes and the local console
// dumped: after a picture shown whole, after one cut off by the caller, and
// with keys the key wait drops arriving in the middle of it, the caller's
// screen (rendered by an independent terminal) and the sysop's agree.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "door/io/door_output.h"
#include "e2e/console_dump.h"
#include "e2e/game_process.h"
#include "e2e/unix_socket_client.h"
#include "support/test_machine.h"
#include "support/vterm_screen.h"

namespace varn {
namespace {

using test::DemoInstallation;
using test::ConnectTo;
using test::VarnProcess;
using test::VtermScreen;

constexpr const char* kAimPrompt = "ight: ";  // the joust's question after the picture
constexpr const char* kEarly = "FIRST-ROW";
constexpr const char* kLast = "LAST-ROW";

// Red on blue, then rows of plain text many times what a pipe holds, so that
// a caller who answers while the door waits on the full pipe cuts it in the
// text; ending on yellow on blue.
std::string LongPicture() {
  std::string picture = "\x1b[2J\x1b[1;31;44m" + std::string(kEarly) + "\r\n";
  for (int row = 0; row < 4000; ++row) picture += std::string(70, 'R') + "\r\n";
  return picture + "\x1b[1;33;44m" + kLast;
}

// Waits until the caller's screen and the console agree, or shows why not.
std::string AgreeSoon(VarnProcess& varn, const std::filesystem::path& dumpPath) {
  std::string diff = "no console dump";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    varn.TakeAvailable();
    VtermScreen screen(80, 24);
    screen.Feed(varn.output());
    if (const auto dump = test::ReadDump(dumpPath)) diff = test::Differences(screen, *dump);
    if (diff.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return diff;
}

TEST(PictureEndToEnd, CallerAndConsoleAgreeAfterTheJoustPicture) {
  struct Case {
    const char* name;
    std::string picture;
    const char* during;  // sent by the caller once the picture has begun; empty for none
    bool cut;            // the picture ends before its last row
  };
  const Case cases[] = {
      {"shown whole, ending on blue", "\x1b[2J\x1b[1;33;44mBLUE ENDING", "", false},
      {"cut off by Ctrl-C", LongPicture(), "\x03", true},
      {"a Ctrl-A in the middle never pauses it", LongPicture(), "\x01", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoInstallation lord("--player=4 --remote");  // a level-3 Death Knight, ANSI
    test::WriteFileBytes(lord.LordDir() / "JOUST.ANS", c.picture);
    const auto dumpPath = lord.LordDir().parent_path() / "console.dump";
    VarnProcess::Options options;
    options.args = {"1", "--console-dump=" + dumpPath.string()};
    VarnProcess varn(lord.LordDir(), options);
    ASSERT_TRUE(varn.WaitFor("(D,M,T,Q)")) << varn.errors();
    varn.Send("D");
    ASSERT_TRUE(varn.WaitFor("(J,S,Q)")) << varn.errors();
    const std::size_t before = varn.output().size();
    varn.Send("J");
    if (*c.during) {
      // Nothing is read meanwhile: the door fills the pipe with the picture
      // and waits there, and the key comes in the middle of it.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      varn.Send(c.during);
    }
    // No other key is sent: the question must come without one.
    ASSERT_TRUE(varn.WaitFor(kAimPrompt, before)) << "the picture stopped; output ends with "
                                                  << varn.output().substr(varn.output().size() - 100);
    const std::size_t prompt = varn.output().find(kAimPrompt, before);
    EXPECT_EQ(varn.output().rfind(kLast, prompt) != std::string::npos && varn.output().rfind(kLast, prompt) > before,
              !c.cut && c.picture.find(kLast) != std::string::npos);
    if (c.cut) {
      // The game's |02 after the cut goes out whole, with the reset first.
      const std::size_t text = varn.output().find("You and your opponent", before);
      ASSERT_NE(text, std::string::npos);
      const std::size_t reset = varn.output().rfind("\x1b[0;32m", text);
      ASSERT_NE(reset, std::string::npos);
      const std::size_t red = varn.output().rfind("\x1b[1;31;44m", text);
      if (red != std::string::npos && red > before) {
        EXPECT_GT(reset, red);
      }
    }
    EXPECT_EQ(AgreeSoon(varn, dumpPath), "") << "at the question after the picture";
    varn.Send("L");
    ASSERT_TRUE(varn.WaitFor("<MORE>", prompt));
    EXPECT_EQ(AgreeSoon(varn, dumpPath), "") << "at the joust's result";
    varn.HangUp();
    EXPECT_EQ(varn.Wait(), 0);
  }
}

// A level-4 Death Knight who types the way through the arena in one go,
// "djlr": the D and the J choose the joust, and the L and R are still waiting
// when its picture begins. The picture looks for a key before each of its
// bytes, so it takes both: the aim is the key typed after the question, never
// one typed before.
TEST(PictureEndToEnd, KeysTypedAheadIntoThePictureAreSwallowedByIt) {
  struct Case {
    const char* name;
    std::string picture;  // empty: the demo's own JOUST.ANS
  };
  const Case cases[] = {
      {"the demo's joust picture", ""},
      {"a picture of two bytes", "\x1b[2J"},
      {"a picture a byte short of a block", std::string(kShowFileBlock - 1, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoInstallation lord("--player=4 --remote");  // a Death Knight, ANSI
    // Made a level-4 one: the level is the 16-bit field at 127 of record 4.
    std::string players = test::ReadFileBytes(lord.LordDir() / "PLAYER.DAT");
    players[4 * 236 + 127] = 4;
    players[4 * 236 + 128] = 0;
    test::WriteFileBytes(lord.LordDir() / "PLAYER.DAT", players);
    if (!c.picture.empty()) test::WriteFileBytes(lord.LordDir() / "JOUST.ANS", c.picture);
    VarnProcess varn(lord.LordDir(), {});
    ASSERT_TRUE(varn.WaitFor("(D,M,T,Q)")) << varn.errors();
    const std::size_t before = varn.output().size();
    varn.Send("djlr");
    ASSERT_TRUE(varn.WaitFor(kAimPrompt, before)) << varn.errors();
    const std::size_t prompt = varn.output().find(kAimPrompt, before);
    varn.Send("L");
    ASSERT_TRUE(varn.WaitFor("<MORE>", prompt)) << varn.output().substr(prompt);
    const std::string answer = varn.output().substr(prompt, varn.output().find("<MORE>", prompt) - prompt);
    EXPECT_NE(answer.find("Left"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Right"), std::string::npos) << "a key typed into the picture aimed: " << answer;
    varn.HangUp();
    EXPECT_EQ(varn.Wait(), 0) << varn.errors();
  }
}

// A picture made of colour changes, one before every character, so that a
// chat opened anywhere in it most likely opens inside a sequence.
std::string SequencePicture() {
  std::string picture = "\x1b[2J";
  for (int i = 0; i < 40000; ++i) picture += "\x1b[1;3" + std::to_string(i % 8) + "m" + static_cast<char>('a' + i % 26);
  return picture;
}

// Whatever the view has sent, so that it never counts as a watcher that stopped reading.
void Drain(int fd) {
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && ::read(fd, buffer, sizeof buffer) > 0) {
  }
}

// The sysop presses F2 on the view while the picture is being sent: the chat
// shows its own title whole, no ESC glyph anywhere, and Esc ends it, the
// picture with it.
TEST(PictureEndToEnd, SysopChatOpenedDuringThePicture) {
  DemoInstallation lord("--player=4 --remote");
  test::WriteFileBytes(lord.LordDir() / "JOUST.ANS", SequencePicture());
  const auto dumpPath = lord.LordDir().parent_path() / "console.dump";
  const auto viewPath = lord.LordDir().parent_path() / "view.sock";
  VarnProcess::Options options;
  options.args = {"1", "--console-dump=" + dumpPath.string(), "--sysop-view=" + viewPath.string()};
  VarnProcess varn(lord.LordDir(), options);
  ASSERT_TRUE(varn.WaitFor("(D,M,T,Q)")) << varn.errors();
  const int view = ConnectTo(viewPath);
  ASSERT_GE(view, 0);
  varn.Send("D");
  ASSERT_TRUE(varn.WaitFor("(J,S,Q)")) << varn.errors();
  const std::size_t before = varn.output().size();
  Drain(view);
  varn.Send("J");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the door waits on the full pipe
  ASSERT_EQ(::write(view, "\x1bOQ", 3), 3);                      // F2
  std::string title;
  bool strayEsc = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    varn.TakeAvailable();
    Drain(view);
    if (const auto dump = test::ReadDump(dumpPath)) {
      std::string row19;
      for (const auto& cell : (*dump)[18]) row19 += static_cast<char>(cell.ch);
      if (row19.find("SYSOP") != std::string::npos || row19.find("to exit.") != std::string::npos) {
        title = row19;
        strayEsc = false;
        for (const auto& row : *dump)
          for (const auto& cell : row) strayEsc = strayEsc || cell.ch == 0x1b;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(title.substr(0, 56), " The SYSOP wants to chat with you.       [ESC] to exit. ");
  EXPECT_FALSE(strayEsc) << "an ESC glyph on the sysop's screen";
  ASSERT_EQ(::write(view, "\x1b", 1), 1);  // Esc, alone
  EXPECT_TRUE(varn.WaitFor(kAimPrompt, before)) << "the chat's end cuts the picture and the joust goes on";
  ::close(view);
  varn.HangUp();
  EXPECT_EQ(varn.Wait(), 0);
}

}  // namespace
}  // namespace varn
