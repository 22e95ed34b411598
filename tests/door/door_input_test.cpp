// The key wait on the manual clock: dropped keys, the sysop's function keys,
// the pass counting of the polling loop, the time limit and the endings.
#include <algorithm>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_fixture.h"
#include "platform/devices/cpu.h"
#include "platform/devices/keyboard.h"
#include "support/scripted_host.h"

namespace varn {
namespace {

using test::DoorFixture;
using test::EditDoorRecords;

// Counts hidden-cursor calls, which only the status line makes.
std::shared_ptr<int> CountStatusRefreshes(Machine& machine) {
  auto count = std::make_shared<int>(0);
  InterruptHandler previous = machine.vectors().Get(0x10);
  machine.vectors().Set(0x10, [count, previous](Registers& r) {
    if (r.ah() == 0x01 && r.cx == 0x2000) ++*count;
    if (previous) previous(r);
  });
  return count;
}

// Every idle call advances the clock; the nth one types a key. A wait that
// never ends fails the test instead of hanging it.
std::shared_ptr<IdleCallLog> KeyOnIdle(DoorFixture& f, int nth, std::uint8_t key, int msPerIdle = 10,
                                       bool fromCaller = false) {
  auto log = RecordIdleCalls(f.machine());
  auto count = std::make_shared<int>(0);
  log->onCall = [&f, nth, key, msPerIdle, fromCaller, count](IdleCall) {
    f.clock().Advance(msPerIdle);
    if (++*count == nth) {
      if (fromCaller) {
        f.CallerTypes(std::string(1, static_cast<char>(key)));
      } else {
        f.keyboard().Push(key);
      }
    }
    if (*count > nth + 1000000) throw std::runtime_error("the key wait never took the key");
  };
  return log;
}

// Lets time pass until the clock shows now (the next day when now is earlier).
void PassUntil(ManualClock& clock, TimeOfDay now) {
  constexpr std::int64_t kMsPerDay = 24LL * 3600 * 1000;
  auto ms = [](TimeOfDay t) { return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10; };
  clock.Advance(((ms(now) - ms(clock.Now())) % kMsPerDay + kMsPerDay) % kMsPerDay);
}

TEST(DoorInput, CtrlAAndCtrlNAreDropped) {
  for (bool remote : {true, false}) {
    DoorFixture f;
    if (remote) {
      f.Remote();
      f.CallerTypes("\x01\x0eZ");
    } else {
      f.Local();
      f.keyboard().Push("\x01\x0eZ");
    }
    EXPECT_EQ(f.door().DoorReadKey(), 'Z') << (remote ? "caller" : "local");
    EXPECT_EQ(f.door().LastKeyFromCaller(), remote);
  }
}

TEST(DoorInput, ExtendedKeysAndSysopKeys) {
  struct Case {
    const char* name;
    std::uint8_t scan;
    int adjustment;
    bool help;
  };
  const Case cases[] = {
      {"cursor up ignored", scan::kUp, 0, false}, {"F3 ignored", scan::kF3, 0, false},
      {"F7 adds five", scan::kF7, 5, false},      {"F8 takes five", scan::kF8, -5, false},
      {"F1 shows the help", scan::kF1, 0, true},
  };
  for (const Case& c : cases) {
    DoorFixture f;
    f.Local();
    f.keyboard().PushExtended(c.scan);
    f.keyboard().Push('k');
    EXPECT_EQ(f.door().DoorReadKey(), 'k') << c.name;
    EXPECT_EQ(f.door().TimeAdjustment(), c.adjustment) << c.name;
    EXPECT_EQ(f.door().HelpShowing(), c.help) << c.name;
  }
}

TEST(DoorInput, LoneZeroIsNoKey) {
  DoorFixture f;
  f.Local();
  f.keyboard().Push(0);
  KeyOnIdle(f, 1, 'q');
  EXPECT_EQ(f.door().DoorReadKey(), 'q');
}

TEST(DoorInput, F7ThreeTimesAddsFifteenMinutes) {
  DoorFixture f;
  f.Local();
  const int before = f.door().MinutesLeft();
  for (int i = 0; i < 3; ++i) f.keyboard().PushExtended(scan::kF7);
  f.keyboard().Push('k');
  f.door().DoorReadKey();
  EXPECT_EQ(f.door().MinutesLeft(), before + 15);
}

TEST(DoorInput, F8BelowOneMinuteEndsAtTheNextCheck) {
  DoorFixture f;
  f.Remote();
  f.door().SetMinutesAtStart(4);
  f.keyboard().PushExtended(scan::kF8);
  f.keyboard().Push('k');  // never reached: the status check at pass 1 ends the run
  const int code = f.RunToEnd([&] { f.door().DoorReadKey(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.TakeSent(), "\r\n") << "no message, one line end";
  EXPECT_FALSE(f.console().CursorHidden()) << "the cursor is back to normal";
  EXPECT_EQ(f.console().WindowBottom(), 24);
}

TEST(DoorInput, F10Ejects) {
  DoorFixture f;
  f.Remote();
  f.keyboard().PushExtended(scan::kF10);
  const auto delayedBefore = f.clock().TotalDelayMs();
  const int code = f.RunToEnd([&] { f.door().DoorReadKey(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.TakeSent(),
            "\r\n\r\n\x1b[1;37mThe SYSOP has terminated the game and is returning you to the BBS!");
  EXPECT_EQ(f.clock().TotalDelayMs() - delayedBefore, 500);
}

TEST(DoorInput, CallerByteAndLocalKeyInOnePass) {
  DoorFixture f;
  f.Remote();
  f.CallerTypes("c");
  f.keyboard().Push('L');
  EXPECT_EQ(f.door().DoorReadKey(), 'L') << "the local key wins the pass";
  EXPECT_FALSE(f.door().LastKeyFromCaller());
  EXPECT_TRUE(f.door().DoorKeyPressed()) << "the caller's byte is still there";
  EXPECT_EQ(f.door().DoorReadKey(), 'c') << "and comes next";
  EXPECT_TRUE(f.door().LastKeyFromCaller());
}

TEST(DoorInput, CallerByteSurvivesASysopKeyInTheSamePass) {
  DoorFixture f;
  f.Remote();
  f.CallerTypes("c");
  f.keyboard().PushExtended(scan::kF7);
  EXPECT_EQ(f.door().DoorReadKey(), 'c');
  EXPECT_EQ(f.door().TimeAdjustment(), 5);
}

TEST(DoorInput, LocalModeNeverTouchesThePort) {
  DoorFixture f;
  f.Local();
  f.DropCarrier();
  f.CallerTypes("x");
  f.keyboard().Push('k');
  EXPECT_EQ(f.door().DoorReadKey(), 'k');
  EXPECT_EQ(f.line().inputLeft(), 1u) << "the caller's byte was not taken";
  EXPECT_FALSE(f.door().DoorKeyPressed());
}

TEST(DoorInput, CarrierLossInTheWait) {
  DoorFixture f;
  f.Remote();
  f.DropCarrierAfter(250);
  KeyOnIdle(f, 1000, 'k');
  const int code = f.RunToEnd([&] { f.door().DoorReadKey(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(test::ScreenRows(f.console(), 1, 3), "\nCarrier Dropped, returning to BBS.\n\n");
  EXPECT_EQ(f.TakeSent(), "") << "nothing of it goes to the caller";
}

TEST(DoorInput, PassCountingRefreshesAtPassOneAndEvery1001) {
  struct Case {
    int keyAtIdle;
    bool statusOn;
    int refreshes;
  };
  // Idle calls come at counter values 99, 199 .. 999: ten in each cycle of
  // 1001 passes, and the status line at the start of each cycle. Each idle
  // call lets a second pass, so each refresh has a new second to draw.
  const Case cases[] = {{1, true, 1},  {10, true, 1}, {11, true, 2},  {20, true, 2},
                        {21, true, 3}, {35, true, 4}, {35, false, 0}, {1, false, 0}};
  for (const Case& c : cases) {
    DoorFixture f;
    f.Local();
    EditDoorRecords(f.door(), [&](DoorRecords& r) { r.config.StatusLineOn = c.statusOn; });
    auto refreshes = CountStatusRefreshes(f.machine());
    auto log = KeyOnIdle(f, c.keyAtIdle, 'k', 1000);
    EXPECT_EQ(f.door().DoorReadKey(), 'k') << c.keyAtIdle;
    EXPECT_EQ(*refreshes, c.refreshes) << "key at idle " << c.keyAtIdle << (c.statusOn ? "" : " status off");
    EXPECT_EQ(static_cast<int>(log->calls.size()), c.keyAtIdle);
  }
}

TEST(DoorInput, TheStatusLineIsDrawnOnlyWhenItsSecondChanged) {
  // Waits that each find their key at once, then a long wait whose cycles
  // come within one second: nothing on the row changed, nothing is drawn.
  // The next second is drawn at the next wait, with the row's text.
  DoorFixture f;
  f.Local();
  EditDoorRecords(f.door(), [](DoorRecords& r) { r.config.StatusLineOn = true; });
  auto refreshes = CountStatusRefreshes(f.machine());
  KeyOnIdle(f, 35, 'k', 0);
  EXPECT_EQ(f.door().DoorReadKey(), 'k');
  EXPECT_EQ(*refreshes, 1) << "four refreshes within one second";
  const std::string row = test::ScreenRows(f.console(), 25, 25);
  for (int i = 0; i < 20; ++i) {
    KeyOnIdle(f, 1, 'k', 0);
    EXPECT_EQ(f.door().DoorReadKey(), 'k');
  }
  EXPECT_EQ(*refreshes, 1) << "twenty waits within the same second";
  f.clock().Advance(1000);
  KeyOnIdle(f, 1, 'k', 0);
  EXPECT_EQ(f.door().DoorReadKey(), 'k');
  EXPECT_EQ(*refreshes, 2) << "a new second";
  EXPECT_NE(test::ScreenRows(f.console(), 25, 25), row) << "the time left counted down";
}

TEST(DoorInput, TheKeyWaitsIdleCallsMaySleepUntilTheStatusLineOrTheTimeLimitChanges) {
  // The door started at 12:00:00; the status line shows whole seconds, the
  // time limit turns at whole minutes of the elapsed time.
  constexpr std::int64_t kNever = IdleState::kNever;
  struct Case {
    const char* name;
    TimeOfDay now;
    bool statusOn;
    std::int64_t consoleIn, actIn;  // ms from the idle call's monotonic time
  };
  const Case cases[] = {
      {"a quarter into second 30", {12, 0, 30, 25}, true, 750, 750 + 29000},
      {"the last tenth of a minute", {12, 0, 59, 90}, true, 100, 100},
      {"on a whole minute", {12, 5, 0, 0}, true, 1000, 1000 + 59000},
      {"status off: nothing due", {12, 0, 30, 25}, false, kNever, kNever},
  };
  for (const Case& c : cases) {
    DoorFixture f;
    f.Remote();
    EditDoorRecords(f.door(), [&](DoorRecords& r) { r.config.StatusLineOn = c.statusOn; });
    PassUntil(f.clock(), c.now);
    auto log = RecordIdleCalls(f.machine());
    std::optional<IdleState> seen;
    std::int64_t seenAt = 0;
    log->onCall = [&](IdleCall) {
      if (seen) return;
      seen = f.machine().idleState();
      seenAt = f.clock().MonotonicMs();
      f.CallerTypes("k");
    };
    EXPECT_EQ(f.door().DoorReadKey(), 'k') << c.name;
    ASSERT_TRUE(seen) << c.name;
    EXPECT_TRUE(seen->waitingForKey) << c.name;
    const auto in = [&](std::int64_t at) { return at == kNever ? kNever : at - seenAt; };
    EXPECT_EQ(in(seen->consoleChangesAtMs), c.consoleIn) << c.name;
    EXPECT_EQ(in(seen->actAtMs), c.actIn) << c.name;
    EXPECT_FALSE(f.machine().idleState().waitingForKey) << c.name << ": the key wait is over";
  }
}

TEST(DoorInput, OnlyTheKeyWaitsOwnIdleCallsMaySleep) {
  DoorFixture f;
  f.Remote();
  auto log = RecordIdleCalls(f.machine());
  std::vector<bool> waiting;
  log->onCall = [&](IdleCall) {
    waiting.push_back(f.machine().idleState().waitingForKey);
    if (waiting.size() == 2) f.keyboard().PushExtended(scan::kF10);  // typed in the key wait's sleep
  };
  f.door().GiveUpTimeSlice();  // as after the multitasker message at start
  EXPECT_EQ(f.RunToEnd([&] { f.door().DoorReadKey(); }), 0);
  // Start, the key wait's own call, then the eject ending's two: they go on at once.
  EXPECT_EQ(waiting, (std::vector<bool>{false, true, false, false}));
  EXPECT_FALSE(f.machine().idleState().waitingForKey) << "nothing is left marked after the ending";
}

TEST(DoorInput, InputWaitingThatIsNoKeyIsNeverSleptOn) {
  // NULs from the caller and extended keys that are none, waiting in the
  // port's buffer and the keyboard: every hundredth pass still makes its idle
  // call, but none of those may sleep while any of it waits.
  struct Case {
    const char* name;
    std::string caller;
    int localExtendedKeys;  // cursor keys typed at the keyboard
    int idleCalls;
  };
  const Case cases[] = {
      {"250 NULs, then the key", std::string(250, '\0') + "k", 0, 2},
      {"1,000 NULs, then the key", std::string(1000, '\0') + "k", 0, 10},
      {"300 cursor keys at the keyboard, then the caller's key", "k", 300, 3},
  };
  for (const Case& c : cases) {
    DoorFixture f;
    f.Remote();
    auto log = RecordIdleCalls(f.machine());
    int sleepy = 0;
    log->onCall = [&](IdleCall) {
      if (f.machine().idleState().waitingForKey) ++sleepy;
    };
    for (int i = 0; i < c.localExtendedKeys; ++i) f.keyboard().PushExtended(scan::kUp);
    f.CallerTypes(c.caller);
    EXPECT_EQ(f.door().DoorReadKey(), 'k') << c.name;
    EXPECT_EQ(static_cast<int>(log->calls.size()), c.idleCalls) << c.name << ": one idle call every 100 passes";
    EXPECT_EQ(sleepy, 0) << c.name << ": idle calls that could sleep with input waiting";
  }
}

TEST(DoorInput, PassesThatWouldFindNothingAreCountedNotMade) {
  // The host's Poll() is called once a pass made. Idle calls, status line
  // refreshes and the key are as ever; only while nothing can arrive (the
  // serial hardware has nothing due, no key waits, the host looked a moment
  // ago) are the passes up to the next idle call left out.
  struct Case {
    const char* name;
    bool lookedJustNow;
    std::string caller;  // waiting at the port when the wait starts
    int keyAtIdle, idleCalls, refreshes, polls;
  };
  const Case cases[] = {
      {"quiet, the host just looked", true, "", 12, 12, 2, 15},
      {"the host may look again", false, "", 12, 12, 2, 1213},
      {"bytes coming in: 250 NULs", true, std::string(250, '\0'), 2, 2, 1, 200},
      {"bytes coming in: 250 NULs, the host may look", false, std::string(250, '\0'), 2, 2, 1, 200},
  };
  for (const Case& c : cases) {
    DoorFixture f;
    f.Remote();
    EditDoorRecords(f.door(), [](DoorRecords& r) { r.config.StatusLineOn = true; });
    auto refreshes = CountStatusRefreshes(f.machine());
    test::ScriptedHost host;
    host.recordCalls = true;
    host.lookedJustNow = c.lookedJustNow;
    host.onIdle = [&](const IdleState&) {
      f.clock().Advance(1000);  // each refresh has a new second to draw
      if (static_cast<int>(host.idles.size()) == c.keyAtIdle) f.keyboard().Push('k');
    };
    f.machine().SetHost(&host);
    f.CallerTypes(c.caller);
    EXPECT_EQ(f.door().DoorReadKey(), 'k') << c.name;
    f.machine().SetHost(nullptr);
    EXPECT_EQ(static_cast<int>(host.idles.size()), c.idleCalls) << c.name;
    EXPECT_EQ(*refreshes, c.refreshes) << c.name << ": at pass 1 and after the tenth idle call";
    EXPECT_EQ(static_cast<int>(std::count(host.calls.begin(), host.calls.end(), 'p')), c.polls) << c.name;
  }
}

TEST(DoorInput, AKeyTypedInTheFirstOfTwoIdleCallsIsNotSleptOn) {
  MachineSettings os2;
  os2.dosMajor = 20;  // OS/2 releases the slice with two calls
  DoorFixture f(os2);
  f.Local();
  // Records what each idle call lets the host do, and types a key in the first.
  test::ScriptedHost host;
  host.recordCalls = true;
  host.onIdle = [&](const IdleState&) {
    if (host.idles.size() == 1) f.keyboard().Push('k');
  };
  f.machine().SetHost(&host);
  EXPECT_EQ(f.door().DoorReadKey(), 'k');
  std::vector<bool> sleeps;
  for (const IdleState& idle : host.idles) sleeps.push_back(idle.waitingForKey);
  EXPECT_EQ(sleeps, (std::vector<bool>{true, false}));
  f.machine().SetHost(nullptr);
}

// A screen sent before a key wait goes out at the wait's first pass, after
// the status line is drawn, not at its first idle call 99 passes on.
TEST(DoorInput, TheKeyWaitPushesOutputAtItsFirstPass) {
  for (bool statusOn : {true, false}) {
    DoorFixture f;
    f.Remote();
    EditDoorRecords(f.door(), [&](DoorRecords& r) { r.config.StatusLineOn = statusOn; });
    // The host's calls in order: each look for input ('p'), push of output
    // ('f') and idle call ('i'); the status row as it stood at each push.
    test::ScriptedHost host;
    host.recordCalls = true;
    std::vector<bool> statusAtFlush;
    host.onFlush = [&] {
      statusAtFlush.push_back(f.console().RowText(Console::kRows).find_first_not_of(' ') != std::string::npos);
    };
    host.onIdle = [&](const IdleState&) { f.keyboard().Push('k'); };
    f.machine().SetHost(&host);
    f.door().DoorWrite("the screen");
    EXPECT_EQ(f.door().DoorReadKey(), 'k') << statusOn;
    f.machine().SetHost(nullptr);
    const std::size_t flush = host.calls.find('f');
    ASSERT_NE(flush, std::string::npos) << statusOn << ": " << host.calls;
    EXPECT_LT(flush, host.calls.find('i')) << statusOn << ": " << host.calls;
    EXPECT_EQ(host.calls.substr(0, flush), "p") << statusOn << ": one pass before the push";
    EXPECT_EQ(statusAtFlush.front(), statusOn) << "the status row drawn first";
  }
}

TEST(DoorInput, IdleCallOfEachMultitasker) {
  struct Case {
    const char* name;
    MachineSettings settings;
    bool networkSwitch;
    std::vector<IdleCall> calls;
  };
  MachineSettings dv;
  dv.desqview = true;
  MachineSettings win;
  win.windowsAl = 3;
  MachineSettings os2;
  os2.dosMajor = 20;
  const Case cases[] = {
      {"plain DOS 6", {}, false, {IdleCall::kDosIdle}},
      {"DOS 6 with /W", {}, true, {IdleCall::kReleaseTimeSlice}},
      {"DESQview", dv, false, {IdleCall::kDesqviewBegin, IdleCall::kDesqviewPause, IdleCall::kDesqviewEnd}},
      {"Windows", win, false, {IdleCall::kReleaseTimeSlice}},
      {"OS/2", os2, false, {IdleCall::kReleaseTimeSlice, IdleCall::kDosIdle}},
  };
  for (const Case& c : cases) {
    DoorFixture f(c.settings);
    TimeSlice slice(f.machine());
    auto log = RecordIdleCalls(f.machine());
    if (c.settings.desqview) {
      // Only a DESQview that answered DoorStart's test takes the pause call.
      slice.Give();
      EXPECT_TRUE(log->calls.empty()) << c.name << ": DoorStart has not asked DESQview yet";
    }
    // What DoorStart settles: /W, and DESQview's answer.
    slice.Settle(c.networkSwitch);
    slice.Give();
    EXPECT_EQ(log->calls, c.calls) << c.name;
  }
}

TEST(DoorTime, MinutesLeft) {
  struct Case {
    const char* name;
    TimeOfDay start, now;
    int minutes;
    int expected;
  };
  const Case cases[] = {
      {"across midnight", {23, 50, 0, 0}, {0, 5, 0, 0}, 30, 15},
      {"59 seconds is no minute", {10, 0, 30, 0}, {10, 1, 29, 0}, 30, 30},
      {"60 seconds is one", {10, 0, 30, 0}, {10, 1, 30, 0}, 30, 29},
      {"hours count", {9, 0, 0, 0}, {11, 30, 59, 0}, 200, 50},
      {"below one", {12, 0, 0, 0}, {12, 30, 0, 0}, 30, 0},
  };
  for (const Case& c : cases) {
    DoorFixture f(MachineSettings{}, c.start);
    f.door().TakeStartTime();
    f.door().SetMinutesAtStart(static_cast<std::int16_t>(c.minutes));
    PassUntil(f.clock(), c.now);
    EXPECT_EQ(f.door().MinutesLeft(), c.expected) << c.name;
  }
}

TEST(DoorTime, AClockSetBackOrForwardNeitherEndsNorLengthensTheSession) {
  struct Case {
    const char* name;
    TimeOfDay start;
    std::int64_t stepMs;  // the wall clock's step, five minutes into the session
  };
  constexpr std::int64_t kHour = 3600000;
  const Case cases[] = {
      {"an hour forward", {12, 0, 0, 0}, kHour},
      {"an hour back", {12, 0, 0, 0}, -kHour},
      {"back across midnight", {0, 30, 0, 0}, -kHour},
      {"forward across midnight", {23, 0, 0, 0}, kHour},
      {"back a minute", {12, 0, 0, 0}, -60000},
      {"forward most of a day", {12, 0, 0, 0}, 23 * kHour},
  };
  for (const Case& c : cases) {
    DoorFixture f(MachineSettings{}, c.start);
    f.Remote();
    f.door().SetMinutesAtStart(30);
    const std::int64_t start = f.clock().MonotonicMs();
    f.clock().Advance(5 * 60000);
    f.clock().StepWallClock(c.stepMs);
    f.TakeSent();
    // The key comes at the wait's first idle call, after its status check;
    // then nobody types, and every idle call is six seconds of waiting (a
    // minute a status check).
    auto log = RecordIdleCalls(f.machine());
    bool typed = false;
    int idleCalls = 0;
    log->onCall = [&](IdleCall) {
      if (!typed) {
        f.CallerTypes("k");
        typed = true;
        return;
      }
      f.clock().Advance(6000);
      if (++idleCalls > 100000) throw std::runtime_error("never timed out");
    };
    int code = f.RunToEnd([&] { EXPECT_EQ(f.door().DoorReadKey(), 'k') << c.name; });
    ASSERT_EQ(code, -1) << c.name << ": the session goes on past the step";
    EXPECT_EQ(f.door().MinutesLeft(), 25) << c.name;
    EXPECT_NE(test::ScreenRows(f.console(), 25, 25).find("24:60"), std::string::npos)
        << c.name << ": the status line counts the time really used\n"
        << test::ScreenRows(f.console(), 25, 25);
    // The rest of the half hour: the real limit ends the session at the first
    // check after it.
    f.TakeSent();
    code = f.RunToEnd([&] { f.door().DoorReadKey(); });
    EXPECT_EQ(code, 0) << c.name << ": timed out";
    const std::int64_t used = f.clock().MonotonicMs() - start;
    EXPECT_GE(used, 30 * 60000) << c.name;
    EXPECT_LT(used, 31 * 60000) << c.name;
    EXPECT_EQ(f.TakeSent(), "\r\n") << c.name << ": the time-out's line end alone";
  }
}

TEST(DoorTime, TimeOutWithStatusOnNeverWithStatusOff) {
  for (bool statusOn : {true, false}) {
    DoorFixture f;
    f.Remote();
    f.door().SetMinutesAtStart(2);
    EditDoorRecords(f.door(), [&](DoorRecords& r) { r.config.StatusLineOn = statusOn; });
    // 10 idle calls a cycle, 6 s each: a minute of waiting per status check;
    // the key comes after three hours.
    KeyOnIdle(f, 1800, 'k', 6000);
    const int code = f.RunToEnd([&] { EXPECT_EQ(f.door().DoorReadKey(), 'k'); });
    EXPECT_EQ(code, statusOn ? 0 : -1) << (statusOn ? "timed out" : "never timed out");
  }
}

TEST(DoorTime, TimeOutAfterTheLastMinute) {
  DoorFixture f;
  f.Local();
  f.door().SetMinutesAtStart(2);
  KeyOnIdle(f, 1000000, 'k', 100);  // 1 s of waiting per status cycle
  const int code = f.RunToEnd([&] { f.door().DoorReadKey(); });
  EXPECT_EQ(code, 0);
  const TimeOfDay now = f.clock().Now();
  EXPECT_EQ(now.hour * 3600 + now.minute * 60 + now.second, 12 * 3600 + 2 * 60)
      << "ended at the first check after both minutes were gone";
}

}  // namespace
}  // namespace varn
