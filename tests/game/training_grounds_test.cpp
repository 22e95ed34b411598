// The Training Grounds and arena menus: the screen, class checks, refusals,
// ignored keys, and the command prompt with the player's name in colour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/game_harness.h"
#include "game/game_test_util.h"
#include "platform/devices/serial_hardware.h"
#include "platform/devices/uart.h"

namespace varn::game_test {
namespace {

RunOptions OfClass(std::uint8_t cls) {
  RunOptions options;
  options.players = {FixturePlayer{cls, 5}};
  return options;
}

TEST(TrainingGrounds, ScreenAsTheCallerAndTheConsoleSeeIt) {
  GameRun run(OfClass(1));
  run.Play("");
  ASSERT_FALSE(run.Screens().empty());
  EXPECT_EQ(run.Screens()[0],
            "  Varnholts - Training Grounds\n"
            "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=\n"
            "  You find a very large, almost 10 acre field a couple miles south of town.\n"
            "  \"I am Vegen, head grounds master around here.  This place allows the\n"
            "  different classes to test their skills, and improve upon them.  In most\n"
            "  cases it will be with gold coins, or gems.  Although in some rare cases they\n"
            "  may do well enough to upgrade their current skill status.  Enjoy, and I wish\n"
            "  you the best of luck.\"\n"
            "\n"
            "  (D)eath Knight Arena\n"
            "  (M)ystical Tower\n"
            "  (T)hief's Heaven\n"
            "  (Q)uit\n"
            "\n"
            "  Training Grounds (? for menu)\n"
            "  (D,M,T,Q)\n"
            "\n"
            "  Your Command, Tester? :\n"
            "\n\n\n\n\n\n");
  const std::string& bytes = run.CallerBytes();
  // Pipe lines end LF CR, blank lines CR LF.
  EXPECT_NE(bytes.find("luck.\"\n\r\r\n  \x1b[32m(\x1b[35mD\x1b[32m)eath Knight Arena\n\r"),
            std::string::npos);
  EXPECT_NE(bytes.find("\r\n  \x1b[0;32mYour Command,\x1b[1;32m Tester\x1b[0;32m? : "), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), ": ");
}

TEST(TrainingGrounds, ClassChecksAndRefusals) {
  struct Case {
    std::uint8_t cls;
    char key;
    const char* refusal;  // nullptr: admitted
  };
  const Case cases[] = {
      {1, 'm', "Sorry you are not a Magicain."},
      {1, 'T', "Sorry you are not a Thief."},
      {2, 'd', "Sorry, you are not a Death Knight."},
      {3, 'M', "Sorry you are not a Magicain."},
      {0, 'D', "Sorry, you are not a Death Knight."},
      {4, 't', "Sorry you are not a Thief."},
      {1, 'd', nullptr},
      {2, 'm', nullptr},
      {3, 't', nullptr},
  };
  for (const Case& c : cases) {
    const std::string name = "class " + std::to_string(c.cls) + " key " + c.key;
    GameRun run(OfClass(c.cls));
    EXPECT_EQ(run.Play({{c.key}, {' '}, {'Q'}, {'Q'}}), 0) << name;
    const std::string& bytes = run.CallerBytes();
    if (c.refusal) {
      EXPECT_NE(bytes.find(std::string("? : \r\n\r\n  ") + c.refusal + "\n\r<MORE>\n\r"), std::string::npos)
          << name;
      EXPECT_EQ(Count(bytes, "Varnholts - \x1b[0;32mTraining Grounds"), 2u) << name;
    } else {
      EXPECT_NE(bytes.find("? : \r\n\r\n\x1b[2J"), std::string::npos) << name;
      EXPECT_EQ(bytes.find("Sorry"), std::string::npos) << name;
    }
  }
}

TEST(TrainingGrounds, KeysNotOfferedWriteNothing) {
  GameRun run(OfClass(1));
  std::vector<std::size_t> sent;
  run.onWait = [&](GameRun& r) { sent.push_back(r.CallerBytesSoFar().size()); };
  run.Play("?x1D?zJ");
  // Waits: before "?", "x", "1", "D" in the Training Grounds; "?", "z", "J" in the arena.
  ASSERT_GE(sent.size(), 7u);
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(sent[2], sent[0]);
  EXPECT_EQ(sent[3], sent[0]);
  EXPECT_GT(sent[4], sent[3]);
  EXPECT_EQ(sent[5], sent[4]);
  EXPECT_EQ(sent[6], sent[4]);
}

TEST(TrainingGrounds, ArenaRefusesAGamePlayedAndCanBeLeftAndEnteredAgain) {
  GameRun run(OfClass(1));
  EXPECT_EQ(run.Play({{'D'},
                      {'J', FirstDraw(6, 5)},
                      {'R'},
                      {' '},
                      {'S'},
                      {'B'},
                      {' '},
                      {'J'},
                      {' '},
                      {'s'},
                      {' '},
                      {'Q'},
                      {'D'},
                      {'J'},
                      {' '},
                      {'Q'},
                      {'Q'}}),
            0);
  const std::string& bytes = run.CallerBytes();
  EXPECT_EQ(Count(bytes, "You have already tried Jousting today."), 2u);
  EXPECT_EQ(Count(bytes, "You have already sword fought for the day."), 1u);
  EXPECT_EQ(Count(bytes, "Jousting Competetion"), 1u);
  EXPECT_NE(bytes.find("? : \r\n  You have already tried Jousting today.\n\r<MORE>\n\r"), std::string::npos);
}

TEST(CommandPrompt, BacktickCodesInTheNameAreObeyed) {
  struct Case {
    std::string name;
    std::string sent;  // from the prompt's start to its end
  };
  const Case cases[] = {
      {"Tester", "  \x1b[0;32mYour Command,\x1b[1;32m Tester\x1b[0;32m? : "},
      {"", "  \x1b[0;32mYour Command,\x1b[1;32m \x1b[0;32m? : "},
      {"`%Sir `4Bob", "  \x1b[0;32mYour Command,\x1b[1;32m \x1b[37mSir \x1b[0;31mBob\x1b[32m? : "},
      {"Odd`zName`", "  \x1b[0;32mYour Command,\x1b[1;32m Odd`zName`\x1b[0;32m? : "},
      {"1st `", "  \x1b[0;32mYour Command,\x1b[1;32m 1st `\x1b[0;32m? : "},
  };
  for (const Case& c : cases) {
    RunOptions options = OfClass(1);
    options.playerName = c.name;
    GameRun run(options);
    run.Play("");
    const std::string& bytes = run.CallerBytes();
    const auto start = bytes.rfind("\r\n  ");
    ASSERT_NE(start, std::string::npos) << c.name;
    EXPECT_EQ(bytes.substr(start + 2), c.sent) << c.name;
  }
}

// COM1's registers as the UART driver uses them, counted: the transmitter
// interrupts (THR-empty identifications) that handed the UART bytes.
struct TransmitterCount : IoDevice {
  explicit TransmitterCount(Uart& u) : uart(u) {}
  std::uint8_t Read(std::uint16_t offset) override {
    const std::uint8_t value = uart.Read(offset);
    afterThre = offset == static_cast<std::uint16_t>(UartRegister::kInterruptId) ? value == kIirThre : afterThre;
    return value;
  }
  void Write(std::uint16_t offset, std::uint8_t value) override {
    Note(offset);
    uart.Write(offset, value);
  }
  std::size_t WriteRun(std::uint16_t offset, const std::uint8_t* data, std::size_t count) override {
    Note(offset);
    return uart.WriteRun(offset, data, count);
  }
  void Note(std::uint16_t offset) {
    if (offset == static_cast<std::uint16_t>(UartRegister::kData) && !(uart.lcr() & kLcrDlab) && afterThre) {
      ++sends;
      afterThre = false;
    }
  }
  Uart& uart;
  bool afterThre = false;
  int sends = 0;
};

// A menu screen, cleared, drawn and prompted, reaches the port as one text:
// one transmitter interrupt hands it over, not one a line or a colour.
TEST(MenuScreens, EachReachesThePortAsOneText) {
  GameRun run(OfClass(1));
  std::unique_ptr<TransmitterCount> spy;
  std::vector<int> sends;  // at each key wait after the first, since the one before
  run.onWait = [&](GameRun& r) {
    if (spy) {
      sends.push_back(spy->sends);
      spy->sends = 0;
      return;
    }
    spy = std::make_unique<TransmitterCount>(r.machine().serial().uart(0));
    r.machine().serial().bus().Map(0x3F8, Uart::kRegisterCount, spy.get());
  };
  run.Play("DQDQ");
  // D: the Training Grounds' two blank lines, then the arena's screen; Q: the
  // Training Grounds' screen.
  EXPECT_EQ(sends, (std::vector<int>{2, 1, 2, 1}));
}

TEST(MorePrompt, ErasesItselfOnlyForAnsiCallers) {
  for (int graphics : {3, 2}) {
    RunOptions options = OfClass(2);
    options.graphics = graphics;
    GameRun run(options);
    run.Play({{'D'}, {' '}, {'Q'}});
    const std::string& bytes = run.CallerBytes();
    const auto more = bytes.find("<MORE>\n\r");
    ASSERT_NE(more, std::string::npos);
    const std::string after = bytes.substr(more + 8, 16);
    if (graphics == 3) {
      // Row 21: the prompt on row 18, two blank lines, the refusal on 20 and <MORE> on 21.
      EXPECT_EQ(after.substr(0, 15), "\x1b[21;1f      \r\n") << "graphics 3";
    } else {
      EXPECT_EQ(after.substr(0, 4), "\x1b[2J") << "graphics 2";
    }
  }
}

}  // namespace
}  // namespace varn::game_test
