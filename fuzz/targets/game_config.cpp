// VARN.CFG from any bytes as the game reads it at start (its LORD directory
// leads to PLAYER.DAT and the node's control file): the run ends by a start-up
// ending or a run-time error, never a crash or a hang, and PLAYER.DAT is not
// written.
// links: varn_game varn_fuzz_game
#include "support/game_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  fuzz::GameInstallation installation;
  installation.config = std::string(fuzz::AsText(data, size));
  if (installation.config.empty()) installation.config = "\r\n";
  const fuzz::GameRunResult r = fuzz::RunGame(installation, "Q", 1);
  fuzz::Check(!r.stuck, "start-up kept waiting after the caller hung up");
  fuzz::Check(r.exitCode == 0 || r.exitCode == 2, "start-up ended with an exit code other than 0 or 2");
  fuzz::Check(r.playersAfter == r.playersBefore, "PLAYER.DAT written though nothing was won");
  return 0;
}
