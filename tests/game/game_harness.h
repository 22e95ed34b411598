// A whole VARN run in-process: a temporary LORD installation, a fresh machine on
// the manual clock, the real door layer and game, and a script of keys handed
// over only while the game waits for one (so a picture being shown never eats
// the next key). Screens are captured at every key wait.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/io/door.h"
#include "game/game.h"
#include "platform/devices/clock.h"
#include "platform/devices/line.h"
#include "platform/machine/host_link.h"
#include "platform/machine/machine.h"
#include "support/scripted_host.h"
#include "support/test_machine.h"

namespace varn::game_test {

// The exit code a run ends with when the script has no key left for a wait.
constexpr int kOutOfKeys = 77;

struct Key {
  Key(char k) : key(k) {}  // NOLINT: keys are written as plain characters
  Key(char k, TimeOfDay t) : key(k), time(t) {}
  char key;
  std::optional<TimeOfDay> time;  // the clock is set to this before the key arrives
};

struct FixturePlayer {
  std::uint8_t cls = 1;
  std::int16_t level = 5;
  std::int32_t gold = 1000;
  std::uint16_t gems = 10;
  std::int8_t skillUses = 0;
};

// The record bytes the fixture writes for player i (filler in the bytes VARN
// does not name, so a stray write shows).
std::string FixtureRecord(const FixturePlayer& player, int index);

struct RunOptions {
  std::vector<FixturePlayer> players = {FixturePlayer{}};
  int playerIndex = 0;
  int graphics = 3;
  std::string playerName = "Tester";
  bool remote = true;  // a caller on a captured line; false: a local run on the keyboard
  Date date{2026, 12, 21};
  TimeOfDay time{12, 0, 0, 0};
  bool joustPicture = true;  // JOUST.ANS in the current directory
};

class GameRun {
 public:
  explicit GameRun(RunOptions options = {});
  ~GameRun();

  // One run of the program with the keys; returns its exit code. May be called
  // again (a new machine, door and game on the same installation).
  int Play(std::vector<Key> keys);
  int Play(const char* keys);

  std::filesystem::path LordDir() const { return root_.path() / "lord"; }
  std::filesystem::path GameDir() const { return root_.path() / "varn"; }
  std::string PlayerFileBytes() const;
  std::string OriginalPlayerFileBytes() const { return originalPlayers_; }
  std::optional<std::string> GameFile(const std::string& name) const;
  void WriteGameFile(const std::string& name, const std::string& bytes) const;
  void RemoveGameFile(const std::string& name) const;
  void WriteLordFile(const std::string& name, const std::string& bytes) const;

  // Of the last run.
  const std::string& CallerBytes() const { return callerBytes_; }
  // While a run goes on (from onWait).
  std::string CallerBytesSoFar() const { return line_ ? line_->output() : std::string(); }
  const std::vector<std::string>& Screens() const { return screens_; }  // console rows 1-24 at each key wait
  std::string ScreenText() const;  // the console at the end, rows 1-24, trailing blanks cut
  Machine& machine() { return *machine_; }
  Game& game() { return *game_; }
  Door& door() { return *door_; }
  RunOptions& options() { return options_; }
  std::size_t KeysLeft() const { return keys_.size(); }

  // Called (when set) at each key wait before the key is handed over.
  std::function<void(GameRun&)> onWait;

 private:
  static constexpr int kHangupWaits = 1000;  // a door that never notices the hang-up
  void AtWait();
  void WriteInstallation();
  std::string ConsoleRows() const;

  RunOptions options_;
  test::TempDir root_;
  std::filesystem::path previousDir_;
  std::string originalPlayers_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Door> door_;
  std::unique_ptr<Game> game_;
  std::unique_ptr<test::ScriptedHost> host_;
  int hangupWaits_ = 0;
  std::unique_ptr<BufferLine> line_;
  ManualClock* clock_ = nullptr;
  std::deque<Key> keys_;
  std::string callerBytes_;
  std::vector<std::string> screens_;
};

// The console's rows as text, trailing blanks cut, one "\n" after each.
std::string RowsText(const Console& console, int first, int last);

}  // namespace varn::game_test
