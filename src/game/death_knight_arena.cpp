// The Death Knight Arena's games: the Joust (one guess, gold) and Sword
// Fighting (block or lunge against Guir until a lost block or a won lunge).
#include <string>

#include "door/io/door.h"
#include "game/game.h"

namespace varn {

namespace {

// Two riders with lances levelled, drawn in CP437 line characters for a
// caller without ANSI pictures: each row is a left piece padded with spaces
// and a right piece that ends the line.
struct PictureRow {
  std::string_view left;
  int gap;
  std::string_view right;
};
constexpr PictureRow kJoustPicture[] = {
    {"    |0F   |08O", 48, " O"},
    {"    |08|07\xC4\xC4\xC4|08\xB3|07\xC4\xC4\xC4|0F> |06/\xC4", 34,
     " \xC4\\ |0F<|07\xC4\xC4\xC4|08\xB3|07\xC4\xC4\xC4"},
    {"    |07 |06\xDA\xC4|08\xC5|06\xC4\xC4\xBF/", 40, " \\\xDA\xC4\xC4|08\xC5|06\xC4\xBF"},
    {"    |06 \xC0  |08\\ |06\xC0", 42, " \xD9 |08/  |06\xD9|07"},
};

constexpr std::int16_t kCharacterPictures = 2;  // this GraphicsMode and below
constexpr std::int16_t kAnsiPictures = 3;
constexpr const char* kJoustFile = "JOUST.ANS";

bool LowHalf(int d) { return d >= 1 && d <= 3; }

}  // namespace

void Game::Joust() {
  Blank();
  Blank();
  Reseed();
  const int d = RandomDraw(6);
  Lines({"  |0AJousting Competetion", kSeparator});
  if (graphicsMode_ <= kCharacterPictures) {
    for (const PictureRow& row : kJoustPicture) {
      Text(std::string(row.left) + std::string(static_cast<std::size_t>(row.gap), ' '));
      Line(row.right);
    }
  } else if (graphicsMode_ == kAnsiPictures) {
    door_.DoorShowFile(kJoustFile);
  }
  Blank();
  Line("  |02You and your opponent are about to clash!, aim slighty");
  Text("  |02to the [|05L|02]eft or |02[|05R|02]ight: ");
  const char key = ReadOneOf("RL");
  bool won;
  if (key == 'R') {
    Line("|0ARight");
    won = LowHalf(d);
  } else {
    Line("|0ALeft");
    won = !LowHalf(d);
  }
  if (won) {
    Blank();
    Text("  |02You did it!  Your award is");
    if (key == 'R') {
      AwardGold(600, 1000, 2000);
    } else {
      AwardGold(700, 1000, 2000);
    }
    visitState_.joust = {true, true};
    SavePlayerRecord();
    More();
  } else {
    Blank();
    Blank();
    Lines({
        "  |02Your opponent hits you head on, and you fall to the ground.",
        "  |05\"Tough luck, maybe some other time.\"",
    });
    visitState_.joust = {true, false};
    More();
  }
}

void Game::SwordFighting() {
  Blank();
  Blank();
  Lines({
      "  |0ASword Dueling",
      kSeparator,
      "  |02Guir approaches you in light armour, and hands you a sword.",
      "  |05\"Ready to sword fight now eh?  Good, lets begin!\"",
  });
  Blank();
  while (!visitState_.sword.played) {
    Reseed();
    guirBlocking_ = LowHalf(RandomDraw(6));
    SwordMove();
    Reseed();
    guirLunging_ = !LowHalf(RandomDraw(6));
  }
}

void Game::SwordMove() {
  Text("  |02Your Move |02[|05B|02]lock [|05L|02]unge: ");
  const char key = ReadKeyUpper();
  if (key == 'B') {
    Line("|0ABlock");
    Blank();
    Blank();
    if (!guirLunging_) {
      Lines({
          "  |02Guir wasnt lunging!  Your open and he makes the lunge!",
          "  |02You fall to the ground, with Guir holding his sword to",
          "  |02your neck.  He slowly pulls it back and helps you up.",
          "  |05\"Pretty pathetic move, better luck next time\"",
      });
      visitState_.sword = {true, false};
      More();
    } else {
      Line("  |02You block Guir's lunge!");
      More();
    }
  } else if (key == 'L') {
    Line("|0ALunge");
    Blank();
    Blank();
    if (!guirBlocking_) {
      Lines({
          "  |02Guir wasn't blocking! Knocking him to the ground",
          "  |05\"Good fighting!  Here's two gems, use them wisely",
      });
      visitState_.sword = {true, true};
      AwardGems(2);
      SavePlayerRecord();
      More();
    } else {
      Line("  |02Guir blocks your lunge with ease.");
      More();
    }
  }
}

}  // namespace varn
