// The door's lifecycle as a part of its own, on its parts and a recording
// terminal rather than a whole door: the endings, the exit procedure that
// lives only as long as the lifecycle, the carrier look after the start, and
// the shutdown that releases only a port the start opened, on every way out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/com_port.h"
#include "door/door_fixture.h"
#include "door/io/caller_output.h"
#include "door/io/door_lifecycle.h"
#include "door/io/local_screen.h"
#include "door/io/status_line.h"
#include "door/io/sysop_keys.h"
#include "door/io/time_limit.h"
#include "door/io/time_slice.h"
#include "door/io/video.h"
#include "door/recording_terminal.h"
#include "support/scripted_host.h"

namespace varn::test {
namespace {

struct LifecycleRig {
  CallerLine line;  // outlives the machine that holds a pointer to it
  TestMachine tm;
  ScriptedHost host;
  DoorRecords records;
  ComPort port{*tm};
  int carrierEndings = 0;
  CallerOutput output{port, [this] { ++carrierEndings; }};
  LocalScreen screen{tm->console(), records.config};
  TimeLimit timeLimit{tm->clock()};
  TimeSlice timeSlice{*tm};
  AdapterKind adapter = DetectAdapterKind(*tm);
  StatusLine status{*tm, records.config, records.caller, records.programName, timeLimit, adapter};
  SysopKeys keys{SysopKeys::Actions{[] {}, [] {}, [](std::int16_t) {}, [] {}}};
  RecordingTerminal terminal{tm->console()};
  std::unique_ptr<DoorLifecycle> life = std::make_unique<DoorLifecycle>(DoorLifecycle::Parts{
      *tm, records, port, output, screen, status, timeLimit, timeSlice, keys, terminal, adapter});
  TempDir dir{true};

  LifecycleRig() {
    tm->AttachCallerLine(&line);
    tm->SetHost(&host);
  }
  ~LifecycleRig() { tm->SetHost(nullptr); }

  // Runs body as the program would; the exit code, or -1 when body returned.
  template <class F>
  int RunToEnd(F body) {
    try {
      body();
    } catch (const ProgramEnd& end) {
      return tm->exits().RunAll(end.exitCode);
    }
    return -1;
  }
  // DoorStart with a control file and LORD's drop file for a caller on port
  // (0 for a local run).
  int Start(const std::string& control, int port) {
    dir.Write("node1.dat", control);
    dir.Write("info.1", "2\r\n3\r\nx\r\nx\r\n42\r\nLord Player\r\nx\r\nx\r\n" + std::to_string(port) +
                            "\r\n19200\r\n0\r\n");
    tm->args() = {"1"};
    return RunToEnd([&] { life->DoorStart("node1.dat"); });
  }
};

const std::string kEjectText = "The SYSOP has terminated the game and is returning you to the BBS!";
const std::string kCarrierText = "Carrier Dropped, returning to BBS.";

TEST(DoorLifecycle, EachEnding) {
  struct Case {
    const char* name;
    void (DoorLifecycle::*ending)();
    std::vector<std::string> calls;  // through the door's terminal, to both sides
    std::string texts;
    std::string log;
    std::int64_t delayMs;
  };
  const Case cases[] = {
      {"carrier lost", &DoorLifecycle::CarrierLostEnding, {}, "", kCarrierText + "\n", 0},
      {"sysop's eject", &DoorLifecycle::EjectEnding, {"ln", "ln", "colour 15,0", "text"}, kEjectText, "", 500},
      {"time out", &DoorLifecycle::TimeOutEnding, {"ln"}, "", "", 0},
  };
  for (const Case& c : cases) {
    LifecycleRig r;
    r.screen.SetEmulation(true);  // as during a picture
    HideCursor(*r.tm);
    const auto delayed = r.tm.clock->TotalDelayMs();
    EXPECT_EQ(r.RunToEnd([&] { ((*r.life).*c.ending)(); }), 0) << c.name;
    EXPECT_EQ(r.terminal.calls, c.calls) << c.name;
    EXPECT_EQ(r.terminal.texts, c.texts) << c.name;
    EXPECT_EQ(r.host.log, c.log) << c.name;
    EXPECT_EQ(r.tm.clock->TotalDelayMs() - delayed, c.delayMs) << c.name;
    EXPECT_EQ(ScreenHas(r.tm->console(), kCarrierText), c.log != "") << c.name << ": the console's line";
    if (c.ending == &DoorLifecycle::EjectEnding) {
      EXPECT_FALSE(r.screen.Emulation()) << "the farewell is no picture text";
    }
    if (c.ending == &DoorLifecycle::TimeOutEnding) {
      EXPECT_FALSE(r.tm->console().CursorHidden()) << c.name;
    }
  }
}

TEST(DoorLifecycle, TheExitProcedureRestoresTheScreenOnlyWhileTheLifecycleLives) {
  for (bool alive : {true, false}) {
    LifecycleRig r;
    ASSERT_EQ(r.Start("\r\n", 0), -1);
    SetVideoMode(*r.tm, 7);
    HideCursor(*r.tm);
    if (!alive) r.life.reset();
    EXPECT_EQ(r.tm->exits().RunAll(0), 0);
    EXPECT_EQ(GetVideoMode(*r.tm), alive ? 3 : 7) << "alive: " << alive;
    EXPECT_EQ(r.tm->console().CursorHidden(), !alive) << "alive: " << alive;
  }
}

TEST(DoorLifecycle, TheCarrierLookAndTheShutdownAfterEachStart) {
  struct Case {
    const char* name;
    std::string control;
    int port;
    bool opened;
    bool carrierLostWhenDropped;
    bool drained;
  };
  const Case cases[] = {
      {"local run", "\r\n", 0, false, false, false},
      {"FOSSIL on COM1", "FOSSIL\r\n", 1, true, true, true},
      {"extended FOSSIL on COM1", "XFOSSIL\r\n", 1, true, true, true},
  };
  for (const Case& c : cases) {
    LifecycleRig r;
    EXPECT_FALSE(r.life->CarrierLost()) << c.name << ": before the start";
    ASSERT_EQ(r.Start(c.control, c.port), -1) << c.name;
    EXPECT_EQ(r.life->PortOpened(), c.opened) << c.name;
    EXPECT_FALSE(r.life->CarrierLost()) << c.name << ": the carrier there";
    r.line.signals().dcd = false;
    EXPECT_EQ(r.life->CarrierLost(), c.carrierLostWhenDropped) << c.name;
    r.line.signals().dcd = true;
    EXPECT_EQ(r.tm->exits().RunAll(0), 0);
    EXPECT_FALSE(r.life->PortOpened()) << c.name << ": released";
    EXPECT_EQ(r.line.drains() >= 1, c.drained) << c.name;
    EXPECT_EQ(r.carrierEndings, 0) << c.name;
  }
}

TEST(DoorLifecycle, EveryWayOutAfterAStartShutsTheDoorDown) {
  // The door's three endings and a run-time error: each way out runs the exit
  // procedure, which drains and releases the port and puts the screen back.
  struct Case {
    const char* name;
    std::function<void(DoorLifecycle&)> end;
    int code;
  };
  const Case cases[] = {
      {"carrier lost", [](DoorLifecycle& l) { l.CarrierLostEnding(); }, 0},
      {"sysop's eject", [](DoorLifecycle& l) { l.EjectEnding(); }, 0},
      {"time out", [](DoorLifecycle& l) { l.TimeOutEnding(); }, 0},
      {"run-time error", [](DoorLifecycle&) { RaiseRuntimeError("PLAYER.DAT", "cannot be read"); },
       RuntimeError::kExitCode},
  };
  for (const Case& c : cases) {
    LifecycleRig r;
    ASSERT_EQ(r.Start("FOSSIL\r\n", 1), -1) << c.name;
    ASSERT_TRUE(r.life->PortOpened()) << c.name;
    SetVideoMode(*r.tm, 7);
    const int drainsBefore = r.line.drains();
    EXPECT_EQ(RunProgram(r.tm->exits(), [&] { c.end(*r.life); }), c.code) << c.name;
    EXPECT_FALSE(r.life->PortOpened()) << c.name;
    EXPECT_GT(r.line.drains(), drainsBefore) << c.name;
    EXPECT_EQ(GetVideoMode(*r.tm), 3) << c.name;
  }
}

TEST(DoorLifecycle, ARipAnswerMakesTheCallerARipTerminal) {
  for (const std::string answer : {"RIPSCRIP015400", "", "ANSI"}) {
    LifecycleRig r;
    r.line.AnswerRipQuery(answer);
    ASSERT_EQ(r.Start("FOSSIL\r\n", 1), -1) << answer;
    EXPECT_EQ(r.records.caller.GraphicsLevel, answer.rfind("RIP", 0) == 0 ? 5 : 3) << answer;
    EXPECT_NE(r.line.output().find("\x1b[!"), std::string::npos) << "the query was sent";
  }
}

}  // namespace
}  // namespace varn::test
