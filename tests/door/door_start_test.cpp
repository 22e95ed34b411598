// DoorStart against real drop and control files in a temporary directory:
// the driver the control file chooses and the port-failure messages of each,
// the RIP query answered and not (on the manual clock), every multitasker
// message, and DoorShutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_fixture.h"
#include "platform/devices/keyboard.h"
#include "support/scripted_host.h"

namespace varn {
namespace {

using test::DoorFixture;
using test::ScreenHas;

// LORD's INFO.<node>: graphics on line 2, minutes on 5, the name on 6, the port
// on 9 (0 is a local run), the speed on 10 and the locked speed on 11.
std::string InfoFile(int graphics, int port, const std::string& name = "Lord Player") {
  return "2\r\n" + std::to_string(graphics) + "\r\nx\r\nx\r\n42\r\n" + name + "\r\nx\r\nx\r\n" +
         std::to_string(port) + "\r\n19200\r\n0\r\n";
}

class DoorStartTest : public ::testing::Test {
 protected:
  void Start(DoorFixture& f, const std::string& control, const std::string& info,
             std::vector<std::string> switches = {}) {
    dir_.Write("node1.dat", control);
    dir_.Write("info.1", info);
    f.machine().args() = {"1"};
    for (auto& s : switches) f.machine().args().push_back(s);
    code_ = f.RunToEnd([&] { f.door().DoorStart("node1.dat"); });
  }
  test::TempDir dir_{true};
  int code_ = -1;
};

TEST_F(DoorStartTest, PortFailureMessagesOfEachDriver) {
  struct Case {
    const char* name;
    bool fossilResident;
    const char* control;
    int port;
    std::vector<std::string> lines;
    std::string log;  // the door log: the failure lines alone
  };
  const Case cases[] = {
      {"FOSSIL that does not answer",
       false,
       "FOSSIL\r\n",
       1,
       {"Fossil was not initialized properly! You should change to INTERNAL", "communications routines."},
       "Fossil was not initialized properly! You should change to INTERNAL\ncommunications routines.\n"},
      {"DigiBoard port it does not serve",
       true,
       "DIGI\r\n",
       99,
       {"DigiDriver was not initialized properly!"},
       "DigiDriver was not initialized properly!\n"},
      {"built-in driver on COM5",
       true,
       "\r\n",
       5,
       {},
       "COM5: no such port (the port number must be 1 to 4)\n"},
  };
  for (const Case& c : cases) {
    MachineSettings s;
    s.fossilResident = c.fossilResident;
    DoorFixture f(s);
    test::ScriptedHost host;
    f.machine().SetHost(&host);
    const auto delayed = f.clock().TotalDelayMs();
    Start(f, c.control, InfoFile(3, c.port));
    f.machine().SetHost(nullptr);
    EXPECT_EQ(host.log, c.log) << c.name;
    EXPECT_EQ(code_, 0) << c.name;
    for (const auto& line : c.lines) EXPECT_TRUE(ScreenHas(f.console(), line)) << c.name << ": " << line;
    EXPECT_FALSE(ScreenHas(f.console(), "Detected")) << c.name << ": ends before the multitasker message";
    EXPECT_EQ(f.clock().TotalDelayMs() - delayed, 3000) << c.name;
    EXPECT_EQ(f.TakeSent(), "") << c.name << ": nothing reaches the caller";
    EXPECT_FALSE(f.door().PortOpened()) << c.name;
  }
}

// The control file's driver keywords through a whole start and end: the driver
// line on the local screen, and the INT 14h functions the run asks of the
// resident drivers (status, receive and send calls left out).
TEST_F(DoorStartTest, TheDriverTheControlFileChoosesServesTheRun) {
  using Functions = std::vector<std::uint8_t>;
  struct Case {
    const char* control;
    const char* driverLine;  // empty: none shown
    Functions functions;
  };
  const Case cases[] = {
      {"\r\n", "", {}},
      {"DIGI\r\n", "Linux h Version[300] : PC/Xi4", {0x06, 0x06, 0x06, 0x0C, 0xF4, 0x05, 0x09, 0x11}},
      {"DIGI\r\nFOSSIL\r\n", "Linux host FOSSIL driver", {0x1B, 0x05, 0x04, 0x00, 0x08, 0x05}},
      {"XFOSSIL\r\nDIGI\r\n", "Linux host FOSSIL driver", {0x1B, 0x09, 0x0A, 0x08}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    DoorFixture f;
    f.line().AnswerRipQuery("");
    Functions functions;
    InterruptHandler resident = f.machine().vectors().Get(0x14);
    f.machine().vectors().Set(0x14, [&functions, resident](Registers& r) {
      const std::uint8_t ah = r.ah();
      if (ah != 0x01 && ah != 0x02 && ah != 0x03 && ah != 0x0E && ah != 0x19) functions.push_back(ah);
      if (resident) resident(r);
    });
    Start(f, c.control, InfoFile(3, 1));
    ASSERT_EQ(code_, -1);
    if (*c.driverLine != 0) {
      EXPECT_TRUE(ScreenHas(f.console(), c.driverLine));
    }
    EXPECT_EQ(ScreenHas(f.console(), "Linux h"), *c.driverLine != 0);
    EXPECT_EQ(f.End(), 0);
    EXPECT_EQ(functions, c.functions);
  }
}

TEST_F(DoorStartTest, RipAnswered) {
  DoorFixture f;
  f.line().AnswerRipQuery("RIPSCRIP015400!");  // 14 collected, the 15th dropped
  Start(f, "FOSSIL\r\n", InfoFile(3, 1));
  ASSERT_EQ(code_, -1);
  EXPECT_EQ(f.door().caller().GraphicsLevel, 5);
  EXPECT_TRUE(ScreenHas(f.console(), "Checking for RIP"));
  EXPECT_TRUE(ScreenHas(f.console(), "Rip Detected"));
  EXPECT_FALSE(f.door().DoorKeyPressed()) << "the byte after the answer was dropped";
  // The query, a line end, then only the colours of the multitasker message
  // and the driver line (a RIP caller gets no status colours).
  EXPECT_EQ(f.TakeSent(), "\x1b[0;30m\r\n\x1b[!\r\n\x1b[32m\x1b[1;32m\x1b[0m");
  EXPECT_TRUE(ScreenHas(f.console(), "Linux host FOSSIL driver"));
}

TEST_F(DoorStartTest, RipNotAnswered) {
  for (const char* answer : {"", "ripscrip015400", "xRIPSCRIP0154"}) {
    DoorFixture f;
    f.line().AnswerRipQuery(answer);
    auto log = RecordIdleCalls(f.machine());
    const auto delayed = f.clock().TotalDelayMs();
    Start(f, "FOSSIL\r\n", InfoFile(3, 1));
    ASSERT_EQ(code_, -1) << answer;
    EXPECT_EQ(f.door().caller().GraphicsLevel, 3) << answer;
    EXPECT_FALSE(ScreenHas(f.console(), "Rip Detected")) << answer;
    const std::string sent = f.TakeSent();
    // ANSI caller: the status background 1 goes out, then the message colours.
    const std::string tail = "\r\n\x1b[44m\x1b[32;40m\x1b[1;32m\x1b[0m";
    EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail) << answer;
    if (std::string(answer).empty()) {
      EXPECT_EQ(f.clock().TotalDelayMs() - delayed, 222 + 667 * 2) << "the whole wait, no more";
      EXPECT_EQ(static_cast<int>(log->calls.size()), 13 + 1) << "every 50th pass, and after the message";
    }
  }
}

TEST_F(DoorStartTest, EveryMultitaskerMessage) {
  struct Case {
    const char* name;
    MachineSettings settings;
    std::vector<std::string> switches;
    const char* message;
    IdleCall idle;
  };
  auto with = [](auto change) {
    MachineSettings s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"DOS 6", {}, {}, "Dos 5.0+ Detected", IdleCall::kDosIdle},
      {"DOS 6 with /W", {}, {"/W"}, "Dos 5.0 with Network Detected", IdleCall::kReleaseTimeSlice},
      {"DOS 3",
       with([](MachineSettings& s) { s.dosMajor = 3; }),
       {},
       "No Multiplexer Detected",
       IdleCall::kDosIdle},
      {"DESQview",
       with([](MachineSettings& s) { s.desqview = true; }),
       {},
       "DESQview Detected",
       IdleCall::kDesqviewEnd},
      {"Windows",
       with([](MachineSettings& s) { s.windowsAl = 3; }),
       {},
       "Windows 3.xx Detected",
       IdleCall::kReleaseTimeSlice},
      {"OS/2", with([](MachineSettings& s) { s.dosMajor = 20; }), {}, "OS/2 Detected", IdleCall::kDosIdle},
      {"Windows NT",
       with([](MachineSettings& s) {
         s.dosMajor = 5;
         s.dosTrueVersion = 0x3205;
       }),
       {},
       "Win/NT Detected",
       IdleCall::kReleaseTimeSlice},
  };
  for (const Case& c : cases) {
    DoorFixture f(c.settings);
    auto log = RecordIdleCalls(f.machine());
    Start(f, "\r\n", InfoFile(3, 0), c.switches);  // a local run
    ASSERT_EQ(code_, -1) << c.name;
    EXPECT_TRUE(ScreenHas(f.console(), c.message)) << c.name;
    ASSERT_FALSE(log->calls.empty()) << c.name;
    EXPECT_EQ(log->calls.back(), c.idle) << c.name << ": the idle call after the message";
    EXPECT_EQ(f.console().Attr(), 0x07) << c.name;
  }
}

TEST_F(DoorStartTest, LocalRunOpensNoPortAndAsksNoRip) {
  DoorFixture f;
  Start(f, "FOSSIL\r\n", InfoFile(3, 0));
  ASSERT_EQ(code_, -1);
  EXPECT_TRUE(f.door().caller().LocalMode);
  EXPECT_FALSE(f.door().PortOpened());
  EXPECT_FALSE(ScreenHas(f.console(), "Checking for RIP"));
  EXPECT_EQ(f.End(), 0);
  EXPECT_EQ(f.TakeSent(), "");
  EXPECT_EQ(f.line().drains(), 0);
}

TEST_F(DoorStartTest, LocalRipSwitch) {
  for (bool local : {true, false}) {
    DoorFixture f;
    Start(f, "FOSSIL\r\n", InfoFile(3, local ? 0 : 1), {"/R"});
    ASSERT_EQ(code_, -1);
    EXPECT_EQ(f.door().caller().GraphicsLevel, local ? 5 : 3) << (local ? "local" : "remote");
    EXPECT_EQ(ScreenHas(f.console(), "Checking for RIP"), !local);
  }
}

TEST_F(DoorStartTest, NamesInCapitalsCutTo30) {
  DoorFixture f;
  Start(f, "\r\n", InfoFile(3, 0, "o'brien " + std::string(40, 'x')));  // LORD's name is one field
  ASSERT_EQ(code_, -1);
  EXPECT_EQ(f.door().caller().FirstName, "O'BRIEN " + std::string(22, 'X'));
}

TEST_F(DoorStartTest, ShutdownDrainsClosesAndRestoresTheScreen) {
  for (bool extended : {false, true}) {
    DoorFixture f;
    Start(f, extended ? "XFOSSIL\r\n" : "FOSSIL\r\n", InfoFile(3, 1));
    ASSERT_EQ(code_, -1);
    ASSERT_TRUE(f.door().PortOpened());
    SetVideoMode(f.machine(), 7);
    HideCursor(f.machine());
    EXPECT_EQ(f.End(), 0);
    EXPECT_FALSE(f.door().PortOpened());
    EXPECT_GE(f.line().drains(), 1);
    EXPECT_EQ(GetVideoMode(f.machine()), 3);
    EXPECT_FALSE(f.console().CursorHidden());
  }
}

TEST_F(DoorStartTest, ShutdownRunsOnTheEjectEnding) {
  DoorFixture f;
  Start(f, "FOSSIL\r\n", InfoFile(3, 1));
  ASSERT_EQ(code_, -1);
  f.keyboard().PushExtended(scan::kF10);
  EXPECT_EQ(f.RunToEnd([&] { f.door().DoorReadKey(); }), 0);
  EXPECT_FALSE(f.door().PortOpened());
}

TEST_F(DoorStartTest, StatusLineAtTheFirstKeyWait) {
  DoorFixture f;
  Start(f, "\r\n", InfoFile(3, 0, "john smith"));
  ASSERT_EQ(code_, -1);
  f.door().SetProgramName("Varnholt");
  auto log = RecordIdleCalls(f.machine());
  log->onCall = [&](IdleCall) { f.keyboard().Push('k'); };  // no key at the first pass
  f.door().DoorReadKey();
  EXPECT_EQ(f.console().RowText(25).substr(0, 10), "JOHN SMITH");
  EXPECT_EQ(f.console().RowText(25).substr(73, 5), "41:60");
}

}  // namespace
}  // namespace varn
