// The status line on its own: what it draws, the help line in its place, and
// the time-up answer that leaves the door's window and cursor as they were.
#include "door/io/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "door/io/time_limit.h"
#include "door/startup/caller_info.h"
#include "door/startup/door_config.h"
#include "platform/devices/console.h"
#include "support/test_machine.h"

namespace varn::test {
namespace {

// Members initialise in declaration order, so the machine, config, caller, name and limit exist
// before the status line that is built from them. The constructor body fills in the caller and
// node only afterwards, so the texts expected below depend on Update() reading them when it draws.
struct StatusRig {
  TestMachine tm;
  DoorConfig config;
  CallerInfo caller;
  std::string name = "Varnholt";
  TimeLimit limit{*tm.clock};
  StatusLine status{*tm, config, caller, name, limit, AdapterKind::kEgaVgaColour};
  StatusRig() {
    caller.FirstName = "JOHN";
    caller.LastName = "DOE";
    config.Node = 3;
    limit.TakeStartTime();
    limit.SetMinutesAtStart(2);
    tm->console().SetWindow(1, kWindowBottom);
    // A position away from the home corner, so a cursor that drawing moved and did not put back
    // shows up in the tests.
    tm->console().GotoXY(7, 9);
  }
  std::string Row() { return tm->console().RowText(kStatusRow); }
};

TEST(StatusLine, DrawsTheNameTheTitleAndTheTimeLeft) {
  StatusRig r;
  ASSERT_TRUE(r.status.Update());
  const std::string row = r.Row();
  EXPECT_EQ(row.substr(0, 9), "JOHN DOE ");
  EXPECT_EQ(row.substr(31, 18), "Varnholt - Node 3 ");
  EXPECT_EQ(row.substr(73, 5), "1:60 ");
  EXPECT_EQ(r.tm->console().WhereX(), 7);
  EXPECT_EQ(r.tm->console().WhereY(), 9);
  EXPECT_EQ(r.tm->console().WindowBottom(), kWindowBottom);
  // 61 of the 120 seconds are used, which leaves 59 and so 0:59.
  r.tm.clock->Advance(61'000);
  ASSERT_TRUE(r.status.Update());
  EXPECT_EQ(r.Row().substr(73, 5), "0:59 ");
}

TEST(StatusLine, TheTimeLeftAsMinutesAndTwoDigitSeconds) {
  struct Case {
    std::int16_t minutes;
    std::int64_t usedMs;
    const char* shown;  // columns 74-79: a longer text is cut at column 79
  };
  // A whole minute used shows as :60 of the minute below, not :00 of its own: 2 minutes with
  // nothing used is 1:60, and with 60 seconds used 0:60. Part seconds do not count yet, so 59,999
  // ms is 59 seconds used and shows 1:01.
  const Case cases[] = {
      {2, 0, "1:60  "},      {2, 55'000, "1:05  "}, {2, 59'999, "1:01  "},    {2, 60'000, "0:60  "},
      {11, 1'000, "10:59 "}, {120, 0, "119:60"},    {1500, 51'000, "1499:0"}, {32767, 0, "32766:"},
  };
  for (const Case& c : cases) {
    // A new rig for each case, as the time advanced would otherwise add up.
    StatusRig r;
    r.limit.SetMinutesAtStart(c.minutes);
    r.tm.clock->Advance(c.usedMs);
    ASSERT_TRUE(r.status.Update()) << c.shown;
    EXPECT_EQ(r.Row().substr(73, 6), c.shown) << c.minutes << " minutes, " << c.usedMs << " ms used";
  }
}

TEST(StatusLine, HelpTakesTheRowUntilTheSecondToggle) {
  StatusRig r;
  ASSERT_TRUE(r.status.Update());
  r.status.ToggleHelp();
  EXPECT_TRUE(r.status.HelpShowing());
  EXPECT_EQ(r.Row().substr(0, 16), " F1=Help Toggle ");
  ASSERT_TRUE(r.status.Update());
  EXPECT_EQ(r.Row().substr(0, 16), " F1=Help Toggle ") << "only the time is redrawn";
  EXPECT_EQ(r.Row().substr(73, 5), "1:60 ");
  r.status.ToggleHelp();
  EXPECT_FALSE(r.status.HelpShowing());
  ASSERT_TRUE(r.status.Update());
  EXPECT_EQ(r.Row().substr(0, 9), "JOHN DOE ");
}

TEST(StatusLine, TimeUpIsAnsweredWithTheWindowAndCursorBack) {
  StatusRig r;
  // Exactly the two minutes granted: the answer turns false when nothing is left, not a second
  // later.
  r.tm.clock->Advance(120'000);
  EXPECT_FALSE(r.status.Update());
  EXPECT_EQ(r.tm->console().WindowBottom(), kWindowBottom);
  EXPECT_EQ(r.tm->console().WhereX(), 7);
  EXPECT_EQ(r.tm->console().WhereY(), 9);
  EXPECT_EQ(r.Row().substr(0, 4), "JOHN") << "the name and title drawn before the time is looked at";
}

}  // namespace
}  // namespace varn::test
