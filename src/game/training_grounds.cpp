// The Training Grounds and the three arena menus: screens, command keys, the
// class each arena admits, and the refusal of a game already played.
#include <vector>

#include "door/io/door.h"
#include "game/game.h"
#include "platform/text/text_case.h"

namespace varn {

namespace {

constexpr std::string_view kRule =
    "|0A-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";

// One arena as data: its screen, its two games and the class it admits.
struct ArenaGame {
  char key;
  std::string_view refusal;
  GameResult VisitState::*result;
  void (Game::*play)();
};

struct Arena {
  std::vector<std::string_view> screen;
  std::vector<std::string_view> entries;
  std::string_view status;
  std::string_view keyList;
  ArenaGame games[2];
};

}  // namespace

void Game::CommandPrompt() {
  if (commandPrompt_.empty()) commandPrompt_ = "  `2Your Command,`0 " + playerName_ + "`2? `2: ";
  writer_.WriteBacktickText(commandPrompt_, false);
}

void Game::TrainingGrounds() {
  struct ArenaEntrance {
    char key;
    PlayerClass needs;
    std::string_view refusal;
    void (Game::*arena)();
  };
  static constexpr ArenaEntrance kArenas[] = {
      {'D', PlayerClass::kDeathKnight, "  |02Sorry, you are not a Death Knight.", &Game::DeathKnightArena},
      {'M', PlayerClass::kMagician, "  |02Sorry you are not a Magicain.", &Game::MysticalTower},
      {'T', PlayerClass::kThief, "  |02Sorry you are not a Thief.", &Game::ThiefsHeaven},
  };
  for (;;) {
    // The whole screen crosses to the caller as one text.
    door_.WithRemoteHeld([&] {
      door_.DoorClearScreen();
      Lines({
          "  |0FVarnholts - |02Training Grounds",
          kRule,
          "  |02You find a very large, almost 10 acre field a couple miles south of town.",
          "  |05\"I am Vegen, head grounds master around here.  This place allows the ",
          "  |05different classes to test their skills, and improve upon them.  In most ",
          "  |05cases it will be with gold coins, or gems.  Although in some rare cases they",
          "  |05may do well enough to upgrade their current skill status.  Enjoy, and I wish",
          "  |05you the best of luck.\"",
      });
      Blank();
      Lines({
          "  |02(|05D|02)eath Knight Arena",
          "  |02(|05M|02)ystical Tower",
          "  |02(|05T|02)hief's Heaven",
          "  |02(|05Q|02)uit",
      });
      Blank();
      Lines({"  |05Training Grounds |08(? for menu)", "  |08(D,M,T,Q)"});
      Blank();
      CommandPrompt();
    });
    const char key = ReadOneOf("DMTQ");
    if (key == 'Q') QuitTrainingGrounds();
    for (const ArenaEntrance& arena : kArenas) {
      if (arena.key != key) continue;
      door_.WithRemoteHeld([&] {
        Blank();
        Blank();
      });
      if (playerRecord_.Class() == static_cast<std::uint8_t>(arena.needs)) {
        (this->*arena.arena)();
      } else {
        Line(arena.refusal);
        More();
      }
    }
  }
}

namespace {

void RunArena(Game& game, Door& door, GameWriter& writer, const Arena& arena) {
  const std::string keys = std::string{arena.games[0].key, arena.games[1].key, 'Q'};
  for (;;) {
    door.WithRemoteHeld([&] {  // the whole screen crosses to the caller as one text
      door.DoorClearScreen();
      for (std::string_view line : arena.screen) writer.WritePipeLine(line);
      writer.BlankLine();
      for (std::string_view line : arena.entries) writer.WritePipeLine(line);
      writer.BlankLine();
      writer.WritePipeLine(arena.status);
      writer.WritePipeLine(arena.keyList);
      writer.BlankLine();
      game.CommandPrompt();
    });
    char key;
    do {
      key = UpCase(static_cast<char>(door.DoorReadKey()));
    } while (key == '\0' || keys.find(key) == std::string::npos);
    if (key == 'Q') return;
    for (const ArenaGame& entry : arena.games) {
      if (entry.key != key) continue;
      if ((game.visitState().*entry.result).played) {
        writer.BlankLine();
        writer.WritePipeLine(entry.refusal);
        writer.MorePrompt();
      } else {
        (game.*entry.play)();
      }
    }
  }
}

}  // namespace

void Game::DeathKnightArena() {
  static const Arena kArena{
      {
          "  |0FVarnholts - |02Death Knight Arena",
          kRule,
          "  |02You follow some steps down below the field, to a collusem.  You meet a fellow",
          "  |02dressed in full body armour.  |05\"I am Guir, Death Knight and head trainer of",
          "  |05Death Knight Arena.  Choose your game, and god speed.\"",
      },
      {"  |02(|05J|02)oust", "  |02(|05S|02)word Fighting", "  |02(|05Q|02)uit"},
      "  |05Death Knight Arena |08(? for menu)",
      "  |08(J,S,Q)",
      {{'J', "  |02You have already tried Jousting today.", &VisitState::joust, &Game::Joust},
       {'S', "  |02You have already sword fought for the day.", &VisitState::sword, &Game::SwordFighting}},
  };
  RunArena(*this, door_, writer_, kArena);
}

void Game::MysticalTower() {
  static const Arena kArena{
      {
          "  |0FVarnholts - |02Mystical Tower",
          kRule,
          "  |02You note the very tall tower just northeast of the training grounds and ",
          "  |02proceed to it.  At the door you meet, Saregen, a very old wizard dressed",
          "  |02in old, blue and white robes.  |05\"I am Saregen, protector of the Illusion",
          "  |05Mirror, head trainer of the Mystical Tower.  Pick your area of intrest and",
          "  |05I wish you the best.",
      },
      {"  |02(|05D|02)ancing Flames", "  |02(|05T|02)ower Lifting", "  |02(|05Q|02)uit"},
      "  |05Mystical Tower |08(? for menu)",
      "  |08(D,T,Q)",
      {{'D', "  |02You have already dodged the dancing flames.", &VisitState::flames, &Game::DancingFlames},
       {'T', "  |02Sorry, you can only try once a day.", &VisitState::tower, &Game::TowerLifting}},
  };
  RunArena(*this, door_, writer_, kArena);
}

void Game::ThiefsHeaven() {
  static const Arena kArena{
      {
          "  |0FVarnholts - |02Thief's Heaven",
          kRule,
          "  |02A very beatiful women, with a short dagger in her right hand approaches you",
          "  |02and says, |05\"I am Vena, head trainer of Thief's Heaven.  Pick your area ",
          "  |05of interest, and good luck.\"",
      },
      {"  |02(|05P|02)ick pocketing", "  |02(|05D|02)agger Toss", "  |02(|05Q|02)uit"},
      "  |05Thief's Heaven |08(? for menu)",
      "  |08(P,D,Q)",
      {{'P', "  |02You have already pick pocketed for one day.", &VisitState::pick, &Game::PickPocketing},
       {'D', "  |02You have already tossed enough daggers for the day.", &VisitState::dagger,
        &Game::DaggerToss}},
  };
  RunArena(*this, door_, writer_, kArena);
}

}  // namespace varn
