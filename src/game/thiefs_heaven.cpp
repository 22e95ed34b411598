// Thief's Heaven's games: Pick Pocketing (left or right, gems) and the Dagger
// Toss (blade or handle, a ring for gold, drawn without a reseed).
#include "door/io/door.h"
#include "game/game.h"

namespace varn {

namespace {

constexpr std::string_view kLongSeparator =
    "  |02=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";

enum class Ring { kOuterBlue, kInnerYellow, kDeadCenter, kMiss };

// The ring for each draw 1..7, by grip.
constexpr Ring kBladeRings[7] = {Ring::kOuterBlue,   Ring::kOuterBlue,  Ring::kOuterBlue, Ring::kInnerYellow,
                                 Ring::kInnerYellow, Ring::kDeadCenter, Ring::kMiss};
constexpr Ring kHandleRings[7] = {Ring::kInnerYellow, Ring::kInnerYellow, Ring::kInnerYellow,
                                  Ring::kOuterBlue,   Ring::kOuterBlue,   Ring::kMiss,
                                  Ring::kDeadCenter};

struct RingAward {
  Ring ring;
  std::string_view hit;
  std::string_view leadIn;
  std::int32_t gold[3];
};
constexpr RingAward kRingAwards[] = {
    {Ring::kOuterBlue,
     "  |02You hit the target in the outer blue circle!",
     "  |05\"Umm.. good.  Heres",
     {100, 500, 1000}},
    {Ring::kInnerYellow,
     "  |02You hit the target in the inner yellow circle!",
     "  |05\"Well done.  Here is the",
     {300, 1000, 2000}},
    {Ring::kDeadCenter,
     "  |02You hit the target in the dead center!",
     "  |05\"Wow!  Very impressive.  Here is a much earned",
     {600, 2000, 4000}},
};

}  // namespace

void Game::PickPocketing() {
  Blank();
  Blank();
  Lines({
      "  |0APick Pocketing",
      kSeparator,
      "  |02You are lead into a small complex just west of the field.",
      "  |05\"Okay, you simply have to sneak up to me and grab this dagger",
      "  |05off of me.\"  |02Vena walks deeper into the room and using an",
      "  |02outside fire, floods the room with smoke.",
  });
  More();
  Blank();
  Text("  |02Sneak up from the [|05L|02]eft or [|05R|02]ight: ");
  const char key = ReadOneOf("LR");
  Reseed();
  const int d = RandomDraw(6);
  Line(key == 'L' ? "|0ALeft" : "|0ARight");
  Blank();
  const bool low = d <= 3;
  if ((key == 'L' && low) || (key == 'R' && !low)) {
    Lines({
        "  |02You miss and touch her arm! She turns around and",
        "  |02tackles you to the ground.  |05\"Close, but not",
        key == 'L' ? "  |05good enough.  Should of approached from my right"
                   : "  |05good enough.  Should of approached from my left",
        "  |05side.  Try again some time later.\"",
    });
    visitState_.pick = {true, false};
    More();
  } else {
    Lines({
        "  |02You succesfully grab the dagger, and hollar out your victory!",
        "  |05\"Not bad, heres 4 gems.  Use them the next time you meet the",
        "  |05theives in the forest or just spit in their face; whatever",
        "  |05pleases you.\"",
    });
    visitState_.pick = {true, true};
    AwardGems(4);
    SavePlayerRecord();
    More();
  }
}

void Game::DaggerToss() {
  Blank();
  Blank();
  Lines({
      "  |0ADagger Toss",
      kLongSeparator,
      "  |02Vena takes you behind a complex.  That has a ragged, color coded,",
      "  |02circle target hanging on it.  |05\"Okay, heres how this works. ",
      "  |05you just have to hit have the dagger hit in the red, blue, or ",
      "  |05yellow rings.  Any questions? Good, then begin.",
  });
  More();
  Blank();
  Text("  |02Throw the knife by the [|05B|02]lade or the [|05H|02]andle: ");
  const char key = ReadOneOf("BH");
  Line(key == 'B' ? "|0ABlade" : "|0AHandle");
  // No reseed: the sequence goes on from wherever this run left it.
  const int t = RandomDraw(7);
  const Ring ring = (key == 'B' ? kBladeRings : kHandleRings)[t - 1];
  for (const RingAward& award : kRingAwards) {
    if (award.ring != ring) continue;
    Blank();
    Line(award.hit);
    Text(award.leadIn);
    AwardGold(award.gold[0], award.gold[1], award.gold[2]);
    visitState_.dagger = {true, true};
    SavePlayerRecord();
    More();
    return;
  }
  Blank();
  Lines({
      "  |02You miss the target completly and it goes right through",
      "  |02the complex's window.",
      "  |05\"Ah!  My training house!  Better leave, or you'll be paying",
      "  |05for it!",
  });
  visitState_.dagger = {true, false};
  More();
}

}  // namespace varn
