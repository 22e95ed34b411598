// Any bytes from the caller into a running game, handed over as the game waits
// (in chunks the input's first byte chooses, so typing ahead fills the rings):
// the run ends when the caller hangs up, with exit 0, and PLAYER.DAT changes
// only in the caller's own award fields.
// links: varn_game varn_fuzz_game
#include "support/game_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  if (size == 0) return 0;
  // The first byte: the caller's class (1 to 3) and the chunk size (1 to 64).
  fuzz::GameInstallation installation;
  installation.callerClass = static_cast<std::uint8_t>(1 + data[0] % 3);
  const std::size_t chunk = 1 + (data[0] / 3) % 64;
  const fuzz::GameRunResult r = fuzz::RunGame(installation, fuzz::AsText(data + 1, size - 1), chunk);
  fuzz::Check(!r.stuck, "the game kept waiting after the caller hung up");
  fuzz::Check(r.exitCode == 0 || r.exitCode == fuzz::kKeysRanOut,
              "a caller's keys ended the run with a non-zero exit code");
  fuzz::Check(fuzz::OnlyAwardFieldsChanged(r.playersBefore, r.playersAfter, installation.caller),
              "PLAYER.DAT changed outside the caller's award fields");
  return 0;
}
