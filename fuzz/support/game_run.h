// One whole VARN run in memory for fuzz targets: a LORD installation in the
// in-memory file system, the caller on a memory line, and the caller's bytes
// handed over in chunks whenever the game waits for a key; when they are used
// up the caller hangs up, and the run must end at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/fuzz_machine.h"

namespace varn::fuzz {

struct GameInstallation {
  static constexpr int kPlayers = 3;
  int caller = 1;
  std::uint8_t callerClass = 1;
  std::string info;    // INFO.1; empty: a valid one for player `caller`
  std::string config;  // VARN.CFG; empty: a valid one naming /LORD and /GAME
};

// The exit code of a local run whose keys ran out (no caller to hang up).
inline constexpr int kKeysRanOut = 77;

struct GameRunResult {
  int exitCode = -1;
  bool stuck = false;  // kept waiting long after the caller had hung up
  std::string playersBefore;
  std::string playersAfter;
};

// stream: the caller's bytes; chunk: how many are handed over at a time (>= 1).
GameRunResult RunGame(const GameInstallation& installation, std::string_view stream, std::size_t chunk);

// The award fields of a PLAYER.DAT record (gold, gems, skill uses): the only
// bytes a run may change, and only in the caller's record.
bool OnlyAwardFieldsChanged(const std::string& before, const std::string& after, int caller);

}  // namespace varn::fuzz
