#include "support/game_run.h"

#include "door/io/door.h"
#include "game/game.h"
#include "game/player_record.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/line.h"
#include "platform/machine/host_link.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"

namespace varn::fuzz {

namespace {

// Waits the door may make after the hang-up before it counts as stuck.
constexpr int kWaitsAfterHangUp = 5000;
constexpr int kStuckExit = 98;

std::string CrLf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

class StreamCaller : public HostLink {
 public:
  StreamCaller(Machine& machine, Door& door, BufferLine& line, std::string_view stream, std::size_t chunk,
               bool& stuck)
      : machine_(machine), door_(door), line_(line), stream_(stream), chunk_(chunk == 0 ? 1 : chunk), stuck_(stuck) {}
  void Flush() override {}
  void Poll() override {}
  void LogLine(std::string_view) override {}
  void Wait(int) override {
    if (!line_.signals().dcd) {
      if (++waitsAfterHangUp_ > kWaitsAfterHangUp) {
        stuck_ = true;
        EndProgram(kStuckExit);
      }
      return;
    }
    if (door_.ProgramName() != Game::kProgramName) return;  // the door's own start-up waits
    // A local run (the drop file said so) reads the BBS machine's keyboard.
    Keyboard& keyboard = machine_.keyboard();
    const bool local = door_.caller().LocalMode;
    if (local ? keyboard.KeyWaiting() : line_.ByteWaiting()) return;
    if (stream_.empty()) {
      if (local) EndProgram(kKeysRanOut);  // the sysop walks away: nothing to hang up
      line_.signals().dcd = false;
      return;
    }
    const std::string_view next = stream_.substr(0, chunk_);
    stream_.remove_prefix(next.size());
    if (local) {
      keyboard.Push(next);
    } else {
      line_.Feed(next);
    }
  }

 private:
  Machine& machine_;
  Door& door_;
  BufferLine& line_;
  std::string_view stream_;
  std::size_t chunk_;
  int waitsAfterHangUp_ = 0;
  bool& stuck_;
};

}  // namespace

bool OnlyAwardFieldsChanged(const std::string& before, const std::string& after, int caller) {
  if (before.size() != after.size()) return false;
  const std::size_t at = static_cast<std::size_t>(caller) * PlayerRecord::kSize;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    if (i < at || i >= at + PlayerRecord::kSize) return false;
    const std::size_t f = i - at;
    const bool award = (f >= PlayerRecord::kGoldOffset && f < PlayerRecord::kGoldOffset + 4) ||
                       (f >= PlayerRecord::kGemsOffset && f < PlayerRecord::kGemsOffset + 2) ||
                       (f >= PlayerRecord::kDeathKnightUsesOffset && f <= PlayerRecord::kThievingUsesOffset);
    if (!award) return false;
  }
  return true;
}

GameRunResult RunGame(const GameInstallation& installation, std::string_view stream, std::size_t chunk) {
  GameRunResult result;
  FuzzMachine fm;
  for (int i = 0; i < GameInstallation::kPlayers; ++i) {
    PlayerRecord r;
    for (std::size_t b = 0; b < PlayerRecord::kSize; ++b) r.data()[b] = static_cast<std::uint8_t>(b * 3 + i);
    r.SetGold(2000000000 - 500 + i);  // near the top, so an award's ceiling is reached
    r.SetGems(65530);
    r.SetLevel(3);
    r.SetClass(i == installation.caller ? installation.callerClass : 1);
    for (std::size_t offset : {PlayerRecord::kDeathKnightUsesOffset, PlayerRecord::kMysticalUsesOffset,
                               PlayerRecord::kThievingUsesOffset})
      r.SetSkillUses(offset, 126);
    result.playersBefore += r.ToBytes();
  }
  fm.files->Put("/LORD/PLAYER.DAT", result.playersBefore);
  fm.files->Put("/LORD/NODE1.DAT", CrLf({"BBSTYPE DOORSYS", "STATUS ON", "COMPORT 1"}));
  fm.files->Put("/GAME/VARN.CFG", installation.config.empty() ? CrLf({"Fuzz BBS", "Sysop", "/LORD", "/GAME"})
                                                              : installation.config);
  fm.files->Put("JOUST.ANS", "\x1b[1;33mJOUST\x1b[0m\r\n");
  fm.files->Put("INFO.1", installation.info.empty()
                              ? CrLf({std::to_string(installation.caller), "3", "1", "0", "60", "Fuzz Knight",
                                      "Fuzz Knight", "", "1", "38400", "0", "0", "0", "0"})
                              : installation.info);
  Machine& machine = *fm.machine;
  machine.args() = {"1"};
  BufferLine line;
  machine.AttachCallerLine(&line);
  Door door(machine);
  StreamCaller caller(machine, door, line, stream, chunk, result.stuck);
  machine.SetHost(&caller);
  Game game(machine, door);
  result.exitCode = RunProgram(machine.exits(), [&] { game.Run(); });
  machine.SetHost(nullptr);
  machine.AttachCallerLine(nullptr);
  result.playersAfter = *fm.files->Get("/LORD/PLAYER.DAT");
  return result;
}

}  // namespace varn::fuzz
