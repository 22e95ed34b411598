// Which of the six games this run has played and won; lives in memory only.
#pragma once

namespace varn {

struct GameResult {
  bool played = false;
  bool won = false;
};

struct VisitState {
  GameResult joust, sword;   // Death Knight Arena
  GameResult flames, tower;  // Mystical Tower
  GameResult pick, dagger;   // Thief's Heaven
};

}  // namespace varn
