// The Mystical Tower's games: Dancing Flames (six casts at a flame, gems for
// a hit) and Tower Lifting (lift the tower exactly 10 feet before it topples).
#include "door/io/door.h"
#include "game/game.h"

namespace varn {

namespace {

constexpr int kFlameAttempts = 6;
constexpr int kTargetFeet = 10;

}  // namespace

void Game::DancingFlames() {
  Blank();
  Blank();
  Lines({
      "  |0ADancing Flames",
      kSeparator,
      "  |02You enter the the tower, and the heavy wooden door closes ",
      "  |02behind you.  Hovering above far above you is Saregen. ",
      "  |05\"You use your spell of water casting to dodge my flames.\"",
      "  |05\"Let us begin.\"",
      "  |02Saregen waves his hands, and points in a direction towards",
      "  |02you!",
  });
  Blank();
  More();
  for (int attempt = 1; attempt <= kFlameAttempts; ++attempt) {
    Reseed();
    const int d = RandomDraw(6);
    Lines({
        "  |02A Huge flame emerges from the center of the room, and starts",
        "  |02shooting, dancing flames everywhere.  Better cast that ",
        "  |02spell quickly.",
    });
    NumberLine("  |02Attempt: |0A", attempt, " |02of |0A6");
    do {
      Text("  |02[|0FC|02]ast water spell?: ");
    } while (ReadKeyUpper() != 'C');
    Line("|0AWater spell");
    Blank();
    if (d <= 2) {
      Lines({
          "  |02The water spell makes it's mark!  You put the fire",
          "  |02out.  Saregen decends from the air.  |05\"Well done",
          "  |05magician.  Here is 3 gems for such a well done job.\"",
      });
      visitState_.flames = {true, true};
      AwardGems(3);
      SavePlayerRecord();
      More();
      return;
    }
    Lines({
        "  |02You start to cast the spell, but one of the flames",
        "  |02hits you!.  The next wave begins.",
    });
    More();
  }
  Lines({
      "  |02Saregen decends to the ground. |05\"6 times and you could'nt hit",
      "  |05\"it?  Well, that is rather a hard spell to beat, maybe better",
      "  |05 luck next time my friend.",
  });
  visitState_.flames = {true, false};
  More();
}

void Game::TowerLifting() {
  Blank();
  Blank();
  Lines({
      "  |0ATower Lifting",
      kSeparator,
      "  |02Saregen motions you to exit the tower, and turns you around to",
      "  |02face it.  |05\"This is rather a easy spell, but challenging none",
      "  |05the less.  Simply concentrate on the tower and lift it 10 feet",
      "  |05off the ground.  Begin.\"",
      // The tower, in CP437 half blocks and line characters.
      "   |07\xDC  \xDC\xDC  \xDC",
      "   |78        |07",
      "    |78\xC4\xC2\xC4\xC1\xC2\xC4|07",
      "    |78\xC4\xC1\xC4\xC2\xC1\xC4|07",
      "    |78\xC4\xC2\xC4\xC1\xC4\xC2|07",
      "    |78\xC4\xC1\xC4\xC2\xC4\xC1|07",
  });
  More();
  Blank();
  while (!visitState_.tower.played) {
    Reseed();
    const int t = RandomDraw(6);
    const int h = RandomDraw(10);
    if (h == kTargetFeet) {
      Lines({
          "  |02Finnaly, you lift it 10 feet off the ground!  |05\"Well done, well",
          "  |05done in deed.  Heres 4 gems for such a good job.",
      });
      visitState_.tower = {true, true};
      AwardGems(4);
      SavePlayerRecord();
      More();
      return;
    }
    NumberLine("  |02You begin concentrating, you lift it by |0A", h, " |02feet!");
    More();
    if (t <= 3) {
      Lines({
          "  |05\"Watch out Saregen yells!\"  |02Saregen quickly casts a spell and catches",
          "  |02the tower before it topples over!  |05\"That was too close!  Well, you keep",
          "  |05practicing, you'll improve and I'll still have a place to live in.\" ",
          "  |02Saregen laughs, pats you on the shoulder and walks away.",
      });
      visitState_.tower = {true, false};
      More();
      return;
    }
    Line("  |02Its not 10 feet yet.");
    char key;
    do {
      Text("  |02Try Again [|0AY/N|02] ");
      key = ReadKeyUpper();
    } while (key != 'Y' && key != 'N');
    if (key == 'Y') {
      Line("|0AYes");
    } else {
      Line("|0ANo");
      Blank();
      Line("|05\"Well it was worth a good shot.  I will see you later then.");
      visitState_.tower = {true, false};
      More();
      return;
    }
  }
}

}  // namespace varn
