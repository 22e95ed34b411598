// The real varn over pipes in a LORD installation made by the demo generator:
// a caller enters, plays and quits; the same day they are turned away, on a
// later date (faketime) admitted again; a hang-up mid-game keeps the saved
// award and leaves no visit mark; the caller's screens, rendered by libvterm,
// equal the sysop's console; the start-up endings; eight nodes at once, at a
// day change too; the same player on two nodes.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <regex>
#include <thread>

#include "e2e/console_dump.h"
#include "e2e/game_process.h"
#include "game/player_record.h"
#include "game/random_draw.h"
#include "game/visit_record.h"
#include "support/vterm_screen.h"

namespace varn::test {
namespace {

constexpr std::size_t kRecord = 236;

// A caller's moves: wait for text, then type keys (one key a step, so a picture
// being shown never swallows type-ahead).
struct Step {
  std::string waitFor;
  std::string keys;
};

void PlaySteps(VarnProcess& varn, const std::vector<Step>& steps) {
  std::size_t from = 0;
  for (const Step& step : steps) {
    ASSERT_TRUE(varn.WaitFor(step.waitFor, from)) << "never saw \"" << step.waitFor << "\"; output:\n"
                                                  << varn.output();
    from = varn.output().find(step.waitFor, from) + step.waitFor.size();
    varn.Send(step.keys);
  }
}

std::string DateText(std::time_t when, const char* format) {
  std::tm tm{};
  ::localtime_r(&when, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &tm);
  return buffer;
}

std::uint32_t StampOf(std::time_t when) {
  std::tm tm{};
  ::localtime_r(&when, &tm);
  return DayStamp(Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday});
}

bool Flagged(const std::optional<std::string>& visitFile, int index) {
  if (!visitFile) return false;
  const auto record = VisitRecord::Decode(*visitFile);
  return record && record->Visited(index);
}

// Every record but `index` unchanged.
void ExpectOnlyRecordChanged(const std::string& before, const std::string& after, int index) {
  ASSERT_EQ(before.size(), after.size());
  const std::size_t at = static_cast<std::size_t>(index) * kRecord;
  EXPECT_EQ(before.substr(0, at), after.substr(0, at));
  EXPECT_EQ(before.substr(at + kRecord), after.substr(at + kRecord));
}

const std::vector<Step> kThiefPicksAndQuits = {
    {"(D,M,T,Q)", "T"}, {"(P,D,Q)", "P"}, {"<MORE>", " "},    {"ight: ", "L"},
    {"<MORE>", " "},    {"(P,D,Q)", "Q"}, {"(D,M,T,Q)", "Q"},
};

TEST(GameEndToEnd, EntersPlaysQuitsThenTurnedAwayThenAdmittedOnALaterDate) {
  DemoInstallation lord("--player=40 --remote");
  const std::string players = lord.Read(lord.LordDir() / "PLAYER.DAT");
  {
    VarnProcess varn(lord.LordDir(), {});
    PlaySteps(varn, kThiefPicksAndQuits);
    EXPECT_EQ(varn.Wait(), 0) << varn.errors();
    EXPECT_NE(varn.output().find("Pick Pocketing"), std::string::npos);
    const std::string after = lord.Read(lord.LordDir() / "PLAYER.DAT");
    ExpectOnlyRecordChanged(players, after, 40);
    const bool won = varn.output().find("You succesfully grab the dagger") != std::string::npos;
    EXPECT_EQ(PlayerRecord::FromBytes(after.substr(40 * kRecord)).Gems(),
              PlayerRecord::FromBytes(players.substr(40 * kRecord)).Gems() + (won ? 4 : 0));
    EXPECT_TRUE(Flagged(lord.GameFile("VARN.DAT"), 40));
    EXPECT_EQ(lord.GameFile("VARNA.DAT"), std::to_string(StampOf(std::time(nullptr))) + "\r\n");
  }
  const std::string afterFirst = lord.Read(lord.LordDir() / "PLAYER.DAT");
  const auto visitsAfterFirst = lord.GameFile("VARN.DAT");
  {
    VarnProcess varn(lord.LordDir(), {});
    PlaySteps(varn, {{"Return tommorow.", ""}, {"<MORE>", " "}});
    EXPECT_EQ(varn.Wait(), 0);
    EXPECT_EQ(varn.output().find("Training Grounds"), std::string::npos);
    EXPECT_EQ(lord.Read(lord.LordDir() / "PLAYER.DAT"), afterFirst);
    EXPECT_EQ(lord.GameFile("VARN.DAT"), visitsAfterFirst);
  }
  {
    const std::time_t tomorrow = std::time(nullptr) + 24 * 3600;
    VarnProcess::Options options;
    options.fakeTime = DateText(tomorrow, "@%Y-%m-%d 12:00:00");
    VarnProcess varn(lord.LordDir(), options);
    PlaySteps(varn, {{"(D,M,T,Q)", "Q"}});
    EXPECT_EQ(varn.Wait(), 0) << varn.errors();
    EXPECT_EQ(lord.GameFile("VARNA.DAT"), std::to_string(StampOf(tomorrow)) + "\r\n");
    const auto visits = VisitRecord::Decode(lord.GameFile("VARN.DAT").value_or(""));
    ASSERT_TRUE(visits);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(visits->Visited(i), i == 40) << "player " << i;
  }
}

// A time of day, frozen at a whole second, whose reseed makes the Joust aimed
// right a win.
std::string FrozenTimeForAJoustWon() {
  for (int second = 0; second < 60; ++second) {
    RandomGenerator random;
    random.Reseed({12, 0, second, 0});
    if (random.RandomDraw(6) <= 3)
      return "2026-12-23 12:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second);
  }
  throw std::logic_error("no second wins");
}

TEST(GameEndToEnd, HangUpMidGameKeepsTheSavedAwardAndLeavesNoMark) {
  DemoInstallation lord("--player=1 --remote");  // a level-1 Death Knight
  const std::string players = lord.Read(lord.LordDir() / "PLAYER.DAT");
  VarnProcess::Options options;
  options.fakeTime = FrozenTimeForAJoustWon();
  VarnProcess varn(lord.LordDir(), options);
  PlaySteps(varn, {{"(D,M,T,Q)", "D"}, {"(J,S,Q)", "J"}, {"ight: ", "R"}, {"<MORE>", ""}});
  varn.HangUp();
  EXPECT_EQ(varn.Wait(), 0) << varn.errors();
  EXPECT_NE(varn.output().find("Your award is 600 gold coins!"), std::string::npos) << varn.output();
  const std::string after = lord.Read(lord.LordDir() / "PLAYER.DAT");
  ExpectOnlyRecordChanged(players, after, 1);
  EXPECT_EQ(PlayerRecord::FromBytes(after.substr(kRecord)).Gold(),
            PlayerRecord::FromBytes(players.substr(kRecord)).Gold() + 600);
  EXPECT_FALSE(Flagged(lord.GameFile("VARN.DAT"), 1));
  EXPECT_NE(varn.errors().find("Carrier Dropped, returning to BBS."), std::string::npos) << varn.errors();
}

TEST(GameEndToEnd, CallersScreensEqualTheConsole) {
  DemoInstallation lord("--player=4 --remote");  // a level-3 Death Knight, ANSI
  const auto dumpPath = lord.LordDir().parent_path() / "console.dump";
  VarnProcess::Options options;
  options.args = {"1", "--console-dump=" + dumpPath.string()};
  VarnProcess varn(lord.LordDir(), options);
  const std::vector<Step> steps = {{"(D,M,T,Q)", "D"}, {"(J,S,Q)", "J"}, {"ight: ", "L"}, {"<MORE>", " "},
                                   {"(J,S,Q)", "S"},   {"unge: ", "B"},  {"<MORE>", " "}, {"(J,S,Q)", "Q"}};
  std::size_t from = 0;
  for (const Step& step : steps) {
    ASSERT_TRUE(varn.WaitFor(step.waitFor, from)) << step.waitFor;
    from = varn.output().find(step.waitFor, from) + step.waitFor.size();
    // The console is flushed before the caller's bytes, but a screen's last
    // bytes may leave in a later flush: wait until the two agree, or show why not.
    std::string diff = "no console dump";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      varn.TakeAvailable();
      VtermScreen screen(80, 24);
      screen.Feed(varn.output());
      const auto dump = ReadDump(dumpPath);
      if (dump) diff = Differences(screen, *dump);
      if (diff.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(diff, "") << "at \"" << step.waitFor << "\"";
    varn.Send(step.keys);
  }
  varn.HangUp();
  EXPECT_EQ(varn.Wait(), 0);
}

TEST(GameEndToEnd, StartUpEndings) {
  struct Case {
    const char* name;
    std::function<void(DemoInstallation&)> breakIt;
    std::string errorLine;
    int exitCode;
  };
  const Case cases[] = {
      {"no VARN.CFG", [](DemoInstallation& l) { std::filesystem::remove(l.GameDir() / "VARN.CFG"); },
       "VARN.CFG not found", 0},
      {"no INFO.1", [](DemoInstallation& l) { std::filesystem::remove(l.LordDir() / "INFO.1"); },
       "INFO.1 not found", 0},
      {"no PLAYER.DAT", [](DemoInstallation& l) { std::filesystem::remove(l.LordDir() / "PLAYER.DAT"); },
       "PLAYER.DAT not found", 0},
      {"INFO.1 line 1 not a number",
       [](DemoInstallation& l) { WriteFileBytes(l.LordDir() / "INFO.1", "first\r\n3\r\n"); }, "Runtime error",
       2},
  };
  for (const Case& c : cases) {
    DemoInstallation lord;
    c.breakIt(lord);
    VarnProcess varn(lord.LordDir(), {});
    EXPECT_EQ(varn.Wait(), c.exitCode) << c.name;
    EXPECT_NE(varn.errors().find(c.errorLine), std::string::npos) << c.name << ": " << varn.errors();
    EXPECT_EQ(varn.output().find(c.errorLine), std::string::npos) << c.name;
    if (c.exitCode != 0 || c.errorLine != "PLAYER.DAT not found") {
      EXPECT_EQ(varn.output(), "") << c.name;
    }
    EXPECT_FALSE(lord.GameFile("VARN.DAT")) << c.name;
  }
}

// What a run showed its caller: gold and gems awarded.
struct Shown {
  std::int64_t gold = 0;
  int gems = 0;
};
Shown AwardsShown(const std::string& output) {
  Shown shown;
  static const std::regex gold(" (\\d+) gold coins!");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), gold); it != std::sregex_iterator();
       ++it) {
    shown.gold += std::stoll((*it)[1]);
  }
  if (output.find("Here is 3 gems") != std::string::npos) shown.gems += 3;
  return shown;
}

TEST(GameEndToEnd, EightNodesAtOnceFiftyRunsEach) {
  constexpr int kNodes = 8;
  constexpr int kRuns = 50;
  constexpr int kPlayers = 54;
  // Graphics 5 (a RIP caller) spares each start the RIP query's wait of some
  // 1.5 seconds; everything this test looks at is the same.
  DemoInstallation lord("--player=0 --remote --graphics=5");
  const std::string node1 = lord.Read(lord.LordDir() / "node1.dat");
  const std::string info = lord.Read(lord.LordDir() / "INFO.1");
  for (int node = 2; node <= kNodes; ++node)
    WriteFileBytes(lord.LordDir() / ("node" + std::to_string(node) + ".dat"), node1);
  const std::string original = lord.Read(lord.LordDir() / "PLAYER.DAT");
  std::map<int, Shown> expected;
  // Each class's script ends in the arena whatever the draws: keys a menu does
  // not offer are ignored.
  auto scriptFor = [](std::uint8_t cls) -> std::vector<Step> {
    switch (cls) {
      case 1:
        return {{"(D,M,T,Q)", "D"}, {"(J,S,Q)", "J"}, {"ight: ", "R"},
                {"<MORE>", " "},    {"(J,S,Q)", "Q"}, {"(D,M,T,Q)", "Q"}};
      case 2:
        return {{"(D,M,T,Q)", "M"}, {"(D,T,Q)", "D"}, {"<MORE>", " "}};  // the casts follow below
      default:
        return {{"(D,M,T,Q)", "T"}, {"(P,D,Q)", "D"}, {"<MORE>", " "},   {"andle: ", "B"},
                {"<MORE>", " "},    {"(P,D,Q)", "Q"}, {"(D,M,T,Q)", "Q"}};
    }
  };
  // Each round is a new day's first runs: the test clears the flags as the
  // day's reset does (today's stamp in VARNA.DAT, every flag 0 in VARN.DAT), so
  // the same players can play again; eight quits then land on one file at once.
  WriteFileBytes(lord.GameDir() / "VARNA.DAT", std::to_string(StampOf(std::time(nullptr))) + "\r\n");
  for (int round = 0; round < kRuns; ++round) {
    VisitRecord cleared;
    cleared.directory = lord.LordDir().string() + "\\";
    WriteFileBytes(lord.GameDir() / "VARN.DAT.new", cleared.Encode());
    std::filesystem::rename(lord.GameDir() / "VARN.DAT.new", lord.GameDir() / "VARN.DAT");
    std::vector<int> who;
    std::vector<std::unique_ptr<VarnProcess>> processes;
    std::vector<std::thread> callers;
    std::vector<std::string> outputs(kNodes);
    std::vector<int> codes(kNodes, -1);
    for (int node = 1; node <= kNodes; ++node) {
      const int player = (round * kNodes + node - 1) % kPlayers;
      who.push_back(player);
      std::string nodeInfo = info;
      nodeInfo.replace(0, nodeInfo.find('\r'), std::to_string(player));
      WriteFileBytes(lord.LordDir() / ("INFO." + std::to_string(node)), nodeInfo);
      VarnProcess::Options options;
      options.args = {std::to_string(node)};
      processes.push_back(std::make_unique<VarnProcess>(lord.LordDir(), options));
    }
    for (int i = 0; i < kNodes; ++i) {
      callers.emplace_back([&, i] {
        VarnProcess& varn = *processes[i];
        const std::uint8_t cls =
            static_cast<std::uint8_t>(original[who[i] * kRecord + PlayerRecord::kClassOffset]);
        std::size_t from = 0;
        auto step = [&](const std::string& waitFor, const std::string& keys) {
          if (!varn.WaitFor(waitFor, from)) return false;
          from = varn.output().find(waitFor, from) + waitFor.size();
          varn.Send(keys);
          return true;
        };
        for (const Step& s : scriptFor(cls)) {
          if (!step(s.waitFor, s.keys)) break;
        }
        if (cls == 2) {
          // Up to six casts, each closed by a <MORE>; six misses end with one more.
          bool won = false;
          for (int attempt = 0; attempt < 6 && !won; ++attempt) {
            const std::size_t castAt = from;
            if (!step("spell?: ", "C") || !step("<MORE>", " ")) break;
            won = varn.output().find("Here is 3 gems", castAt) != std::string::npos;
          }
          if (!won) step("<MORE>", " ");
          step("(D,T,Q)", "Q");
          step("(D,M,T,Q)", "Q");
        }
        codes[i] = varn.Wait();
        outputs[i] = varn.output();
      });
    }
    for (auto& t : callers) t.join();
    const auto visits = VisitRecord::Decode(lord.GameFile("VARN.DAT").value_or(""));
    ASSERT_TRUE(visits) << "round " << round;
    for (int i = 0; i < kNodes; ++i) {
      ASSERT_EQ(codes[i], 0) << "round " << round << " node " << i + 1 << "\n" << processes[i]->errors();
      ASSERT_NE(outputs[i].find("Training Grounds"), std::string::npos)
          << "round " << round << " node " << i + 1;
      EXPECT_TRUE(visits->Visited(who[i]))
          << "round " << round << " player " << who[i] << " quit but is not marked";
      const Shown shown = AwardsShown(outputs[i]);
      expected[who[i]].gold += shown.gold;
      expected[who[i]].gems += shown.gems;
    }
    for (int i = 0; i < 150; ++i) {
      if (std::find(who.begin(), who.end(), i) == who.end()) {
        EXPECT_FALSE(visits->Visited(i)) << "round " << round << " player " << i;
      }
    }
  }
  std::string want = original;
  for (const auto& [player, shown] : expected) {
    PlayerRecord record =
        PlayerRecord::FromBytes(original.substr(static_cast<std::size_t>(player) * kRecord, kRecord));
    record.SetGold(static_cast<std::int32_t>(record.Gold() + shown.gold));
    record.SetGems(static_cast<std::uint16_t>(record.Gems() + shown.gems));
    want.replace(static_cast<std::size_t>(player) * kRecord, kRecord, record.ToBytes());
  }
  EXPECT_EQ(lord.Read(lord.LordDir() / "PLAYER.DAT"), want);
}

// Node N's files: a copy of node 1's control file, and an INFO.N naming the player.
void SetUpNode(DemoInstallation& lord, int node, int player) {
  if (node != 1) {
    WriteFileBytes(lord.LordDir() / ("node" + std::to_string(node) + ".dat"),
                   lord.Read(lord.LordDir() / "node1.dat"));
  }
  static const std::string info = lord.Read(lord.LordDir() / "INFO.1");
  std::string nodeInfo = info;
  nodeInfo.replace(0, nodeInfo.find('\r'), std::to_string(player));
  WriteFileBytes(lord.LordDir() / ("INFO." + std::to_string(node)), nodeInfo);
}

VarnProcess::Options OnNode(int node) {
  VarnProcess::Options options;
  options.args = {std::to_string(node)};
  return options;
}

TEST(GameEndToEnd, SamePlayerOnASecondNodeIsTurnedAwayUntilTheFirstEnds) {
  constexpr int kPlayer = 40;
  DemoInstallation lord("--player=40 --remote --graphics=5");
  for (int node = 1; node <= 3; ++node) SetUpNode(lord, node, kPlayer);
  const std::string players = lord.Read(lord.LordDir() / "PLAYER.DAT");
  auto first = std::make_unique<VarnProcess>(lord.LordDir(), OnNode(1));
  ASSERT_TRUE(first->WaitFor("(D,M,T,Q)")) << first->output() << first->errors();
  const auto visits = lord.GameFile("VARN.DAT");
  {
    VarnProcess second(lord.LordDir(), OnNode(2));
    PlaySteps(second, {{"One of you", ""}, {"<MORE>", " "}});
    EXPECT_EQ(second.Wait(), 0) << second.errors();
    EXPECT_NE(second.output().find("Entering the field"), std::string::npos);
    EXPECT_EQ(second.output().find("Training Grounds"), std::string::npos);
    EXPECT_EQ(lord.Read(lord.LordDir() / "PLAYER.DAT"), players);
    EXPECT_EQ(lord.GameFile("VARN.DAT"), visits);
  }
  // The first node dies (killed, no shutdown of its own): its hold goes with it.
  first.reset();
  VarnProcess third(lord.LordDir(), OnNode(3));
  PlaySteps(third, {{"(D,M,T,Q)", "Q"}});
  EXPECT_EQ(third.Wait(), 0) << third.errors();
  EXPECT_TRUE(Flagged(lord.GameFile("VARN.DAT"), kPlayer));
}

TEST(GameEndToEnd, EightNodesAtADayChangeFiftyRoundsLoseNoMark) {
  constexpr int kNodes = 8;
  constexpr int kRounds = 50;
  constexpr int kPlayers = 54;
  // A clock frozen a second before midnight: every round is the day's first
  // runs, eight nodes finding yesterday's stamp at once; each quits at once,
  // so quits land while other nodes are still at their reset.
  const Date today{2026, 12, 21};
  VarnProcess::Options options;
  options.fakeTime = "2026-12-21 23:59:59";
  DemoInstallation lord("--player=0 --remote --graphics=5");
  VisitRecord yesterday;
  yesterday.directory = "C:\\LORD\\";
  yesterday.VisitedToday.fill(VisitRecord::kVisited);
  for (int round = 0; round < kRounds; ++round) {
    WriteFileBytes(lord.GameDir() / "VARNA.DAT", std::to_string(DayStamp(today) - 1) + "\r\n");
    WriteFileBytes(lord.GameDir() / "VARN.DAT", yesterday.Encode());
    std::vector<int> who;
    std::vector<std::unique_ptr<VarnProcess>> nodes;
    for (int node = 1; node <= kNodes; ++node) {
      who.push_back((round * kNodes + node - 1) % kPlayers);
      SetUpNode(lord, node, who.back());
    }
    for (int node = 1; node <= kNodes; ++node) {
      options.args = {std::to_string(node)};
      nodes.push_back(std::make_unique<VarnProcess>(lord.LordDir(), options));
    }
    std::vector<std::thread> callers;
    std::vector<int> codes(kNodes, -1);
    for (int i = 0; i < kNodes; ++i) {
      callers.emplace_back([&, i] {
        if (nodes[i]->WaitFor("(D,M,T,Q)")) nodes[i]->Send("Q");
        codes[i] = nodes[i]->Wait();
      });
    }
    for (auto& t : callers) t.join();
    for (int i = 0; i < kNodes; ++i) {
      ASSERT_EQ(codes[i], 0) << "round " << round << " node " << i + 1 << "\n" << nodes[i]->errors();
      ASSERT_NE(nodes[i]->output().find("Training Grounds"), std::string::npos)
          << "round " << round << " node " << i + 1 << " (player " << who[i] << ") was not let in";
    }
    EXPECT_EQ(lord.GameFile("VARNA.DAT"), std::to_string(DayStamp(today)) + "\r\n") << "round " << round;
    const auto visits = VisitRecord::Decode(lord.GameFile("VARN.DAT").value_or(""));
    ASSERT_TRUE(visits) << "round " << round;
    for (int i = 0; i < 150; ++i) {
      const bool played = std::find(who.begin(), who.end(), i) != who.end();
      ASSERT_EQ(visits->Visited(i), played)
          << "round " << round << " player " << i
          << (played ? " quit but is not marked" : " kept yesterday's flag");
    }
  }
}

}  // namespace
}  // namespace varn::test
