// VARN, the Training Grounds: one object a run, owning the game's records
// (the caller's PLAYER.DAT record, the visit flags, this run's results and the
// random generator) and driving the door layer from start-up to Quit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/game_writer.h"
#include "game/lock_wait.h"
#include "game/player_record.h"
#include "game/random_draw.h"
#include "game/visit_record.h"
#include "game/visit_state.h"

namespace varn {

class Door;
class File;
class Machine;

class Game {
 public:
  static constexpr std::string_view kProgramName = "Varnholt";
  static constexpr std::uint8_t kStatusForeground = 15;  // white on green
  static constexpr std::uint8_t kStatusBackground = 2;

  Game(Machine& machine, Door& door);
  ~Game();

  // Start-up to the end of the run; never returns normally.
  [[noreturn]] void Run();

  // How long a wait for a lock another node holds lasts at most (the host's
  // --lock-wait option; LockWaiter::kDefaultBoundMs unless set).
  void SetLockWaitMs(int ms) { lockWaiter_.SetBoundMs(ms); }

  // Start-up's pieces, in their order.
  void FindProgramDirectory();
  void ReadConfiguration();  // ends the run when VARN.CFG is missing
  void ReadInfoFile();       // ends the run when INFO.<node> is missing
  void StartDoor();
  void OpenPlayerFile();  // ends the run when PLAYER.DAT is missing

  // Daily records and awards.
  void DailyReset();
  void EntranceCheck();
  [[noreturn]] void QuitTrainingGrounds();
  void AwardGold(std::int32_t low, std::int32_t middle, std::int32_t high);
  void AwardGems(std::uint16_t gems) { pendingAward_.gems += gems; }
  void AwardSkillUse(std::size_t offset) { pendingAward_.skillUse = offset; }
  // Saves the awards given since the last save into the caller's record as
  // it is in PLAYER.DAT now; playerRecord() is that record afterwards.
  void SavePlayerRecord();

  // Menus, and the command prompt they share (the player's name in it).
  [[noreturn]] void TrainingGrounds();
  void CommandPrompt();
  void DeathKnightArena();
  void MysticalTower();
  void ThiefsHeaven();

  // The six games.
  void Joust();
  void SwordFighting();
  void DancingFlames();
  void TowerLifting();
  void PickPocketing();
  void DaggerToss();

  // FileExists of the shared helpers: a regular file, nothing opened.
  bool FileExists(std::string_view path);
  std::int32_t RandomDraw(std::uint32_t n) { return random_.RandomDraw(n); }
  void Reseed();

  // Run values, readable by tests.
  const std::string& ProgramDirectory() const { return programDirectory_; }
  const std::string& LordDirectory() const { return lordDirectory_; }
  const std::string& NodeNumber() const { return nodeNumber_; }
  std::int16_t PlayerIndex() const { return playerIndex_; }
  std::int16_t GraphicsMode() const { return graphicsMode_; }
  const std::string& PlayerName() const { return playerName_; }
  PlayerRecord& playerRecord() { return playerRecord_; }
  VisitRecord& visitRecord() { return visitRecord_; }
  VisitState& visitState() { return visitState_; }
  RandomGenerator& random() { return random_; }
  GameWriter& writer() { return writer_; }

 private:
  // A key, a to z raised to A to Z.
  char ReadKeyUpper();
  // Waits for one of keys (upper case), ignoring every other key.
  char ReadOneOf(std::string_view keys);
  void Line(std::string_view text) { writer_.WritePipeLine(text); }
  void Lines(std::initializer_list<std::string_view> lines);
  // before, n in decimal, after: one line, as Line would write their joined text.
  void NumberLine(std::string_view before, std::int32_t n, std::string_view after);
  static constexpr std::size_t kNumberLineRoom = 160;
  void Text(std::string_view text) { writer_.WritePipeText(text); }
  void Blank() { writer_.BlankLine(); }
  void More() { writer_.MorePrompt(); }
  // A start-up file's "not found": the plain console line, and the door log's
  // line with the full path looked for and what to do.
  void NotFoundLine(std::string_view name, std::string_view dosPath, std::string_view remedy);
  void SwordMove();
  void WriteVisitFile(const VisitRecord& record);
  // Between the tries of a lock wait: a caller who has gone ends the run as
  // in any other wait.
  void WatchCaller();
  // VARN.LCK, opened once for the run and never closed before its end: the
  // locks that keep nodes apart are held through it (see daily_records.cpp).
  File& LockFile();
  // The entrance refused: the field's screen with the reason, then the end.
  [[noreturn]] void TurnAway(std::initializer_list<std::string_view> reason);
  void MakeSureTheVisitCanBeMarked();
  std::string DirectoryText();
  std::string ProgramFile(std::string_view name) const { return programDirectory_ + std::string(name); }

  Machine& machine_;
  Door& door_;
  GameWriter writer_;
  std::string programDirectory_;
  std::string lordDirectory_;
  std::string nodeNumber_;
  std::int16_t playerIndex_ = 0;
  std::int16_t graphicsMode_ = 0;
  std::string playerName_;
  // The command prompt with the player's name in it, built at its first
  // showing (the name stays for the run) and shown from here at every key.
  std::string commandPrompt_;
  std::unique_ptr<PlayerFile> playerFile_;
  std::unique_ptr<File> lockFile_;
  LockWaiter lockWaiter_;
  PlayerRecord playerRecord_;
  Award pendingAward_;
  VisitRecord visitRecord_;
  VisitState visitState_;
  RandomGenerator random_;
  bool guirBlocking_ = false;
  bool guirLunging_ = false;
};

}  // namespace varn
