// The key wait on its own, with the door's actions recorded: which function
// keys reach the sysop's console and what their answer makes of the key, the
// carrier look of each pass, and the status line's refresh.
#include "door/io/key_wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "comm/com_port.h"
#include "door/door_fixture.h"
#include "door/io/time_limit.h"
#include "door/io/time_slice.h"
#include "door/startup/caller_info.h"
#include "door/startup/door_config.h"
#include "platform/devices/keyboard.h"

namespace varn::test {
namespace {

struct KeyRig {
  CallerLine line;
  TestMachine tm;
  ComPort port{*tm};
  CallerInfo caller;
  DoorConfig config;
  TimeSlice slice{*tm};
  TimeLimit limit{*tm.clock};
  std::vector<int> sysopKeys;
  std::uint8_t sysopAnswer = 0;
  int carrierLosses = 0;
  int statusUpdates = 0;
  std::function<void()> onStatus;
  KeyWait keys{*tm, port, caller, config, slice, limit,
               KeyWait::Actions{[this] {
                                  ++carrierLosses;
                                  line.signals().dcd = true;  // a second call would find it again
                                },
                                [this](int n) {
                                  sysopKeys.push_back(n);
                                  return sysopAnswer;
                                },
                                [this] {
                                  ++statusUpdates;
                                  if (onStatus) onStatus();
                                }}};
  KeyRig() {
    tm->AttachCallerLine(&line);
    port.SelectDriver(DriverKind::kFossil);
    port.OpenPort(1);
    caller.LocalMode = false;
  }
};

TEST(KeyWait, FunctionKeysGoToTheSysopAndOtherExtendedKeysAreNone) {
  KeyRig r;
  r.tm->keyboard().PushExtended(scan::kF1);
  r.tm->keyboard().PushExtended(scan::kUp);
  r.tm->keyboard().PushExtended(scan::kF10);
  r.tm->keyboard().Push('k');
  EXPECT_EQ(r.keys.ReadKey(), 'k');
  EXPECT_EQ(r.sysopKeys, (std::vector<int>{1, 10}));
  // A sysop key's answer is the reader's key (the chat's end is a Ctrl-C).
  r.sysopAnswer = 3;
  r.tm->keyboard().PushExtended(scan::kF2);
  EXPECT_EQ(r.keys.ReadKey(), 3);
  EXPECT_FALSE(r.keys.LastKeyFromCaller());
}

TEST(KeyWait, EachPassLooksAtTheCarrierAndTheStatusLineIsDrawnAtTheFirst) {
  KeyRig r;
  r.config.StatusLineOn = true;
  r.line.signals().dcd = false;
  r.line.Feed("c");
  EXPECT_EQ(r.keys.ReadKey(), 'c');
  EXPECT_EQ(r.carrierLosses, 1);
  EXPECT_TRUE(r.keys.LastKeyFromCaller());
  EXPECT_EQ(r.statusUpdates, 0) << "a key in the first pass: no refresh";
  r.onStatus = [&] { r.tm->keyboard().Push('q'); };
  EXPECT_EQ(r.keys.ReadKey(), 'q');
  EXPECT_EQ(r.statusUpdates, 1);
  // Without the status line the key comes at the first idle call.
  r.config.StatusLineOn = false;
  auto idle = RecordIdleCalls(*r.tm);
  idle->onCall = [&](IdleCall) { r.tm->keyboard().Push('w'); };
  EXPECT_EQ(r.keys.ReadKey(), 'w');
  EXPECT_EQ(r.statusUpdates, 1);
  EXPECT_EQ(idle->calls.size(), 1u);
}

TEST(KeyWait, TakeWaitingKeyPassesOverWhatTheWaitDrops) {
  KeyRig r;
  r.line.Feed("\x01\x0e");
  r.tm->keyboard().PushExtended(scan::kF7);
  EXPECT_EQ(r.keys.TakeWaitingKey(), std::nullopt);
  EXPECT_EQ(r.sysopKeys, (std::vector<int>{7}));
  EXPECT_FALSE(r.keys.KeyPressed());
  r.line.Feed("\x01x");
  EXPECT_EQ(r.keys.TakeWaitingKey(), 'x');
  r.caller.LocalMode = true;
  r.line.Feed("y");
  EXPECT_FALSE(r.keys.KeyPressed()) << "a local run never reads the port";
}

}  // namespace
}  // namespace varn::test
