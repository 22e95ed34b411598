// LORD's INFO.<node> from any bytes through the game's and the door's start-up
// to the first screen (the player's name goes through the backtick writer in
// the prompt): the run ends by a start-up ending (0) or a run-time error (2),
// never a crash or a hang, and PLAYER.DAT is never written.
// links: varn_game varn_fuzz_game
#include "support/game_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  fuzz::GameInstallation installation;
  installation.info = std::string(fuzz::AsText(data, size));
  if (installation.info.empty()) installation.info = "\r\n";
  // The caller leaves at the first key wait; a Q first, to see the way out.
  const fuzz::GameRunResult r = fuzz::RunGame(installation, "Q", 1);
  fuzz::Check(!r.stuck, "start-up kept waiting after the caller hung up");
  fuzz::Check(r.exitCode == 0 || r.exitCode == 2 || r.exitCode == fuzz::kKeysRanOut,
              "start-up ended with an exit code other than 0 or 2");
  fuzz::Check(r.playersAfter == r.playersBefore, "PLAYER.DAT written though nothing was won");
  return 0;
}
