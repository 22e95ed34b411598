// One whole VARN run in-process over the real host pieces (file system, caller's
// line on pipes, host session), every system call going through a FaultSys:
// a scripted caller answers each key wait with its next key, and hangs up when
// the script is done.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "faults/fault_sys.h"
#include "support/test_machine.h"

namespace varn::faults {

struct SessionResult {
  int exitCode = -1;
  std::string runtimeError;   // file: failure, when the run ended with one
  std::string localLines;     // plain lines of the local console (the door log)
  std::string callerBytes;    // everything the caller received
  bool scriptRanOut = false;  // the caller hung up because the keys were all used
  bool stuck = false;         // the run kept waiting after the caller had gone
  int lineFd = -1;            // the descriptor the line wrote to (for faults on it)
};

class GameSession {
 public:
  // A LORD installation in a temporary directory: PLAYER.DAT with kPlayers
  // Death Knights, node1.dat, INFO.1 for player kCaller, VARN.CFG, JOUST.ANS.
  static constexpr int kPlayers = 4;
  static constexpr int kCaller = 2;
  GameSession();

  // Runs varn 1 with the keys; faults are added to the FaultSys first by plan.
  SessionResult Run(const std::string& keys, const std::vector<Fault>& plan);
  // Stand-ins in a Fault's fd for the line's descriptors, which Run opens.
  static constexpr int kLineFd = -100;    // what the line writes to the caller
  static constexpr int kLineInFd = -101;  // what the line reads the caller's keys from

  std::filesystem::path LordDir() const { return root_.path() / "lord"; }
  std::filesystem::path GameDir() const { return root_.path() / "varn"; }
  const std::string& OriginalPlayers() const { return originalPlayers_; }
  std::string Read(const std::filesystem::path& path) const;
  // Today's daily reset already done: VARNA.DAT with today's stamp and an
  // empty VARN.DAT, so the run's first look at each is its presence test.
  void ResetDoneToday();
  bool Exists(const std::filesystem::path& path) const { return std::filesystem::exists(path); }
  const FaultSys& sys() const { return *sys_; }
  const test::TempDir& root() const { return root_; }
  // Called (when set) at each key wait of the game, before the key is typed.
  std::function<void()> onKeyWait;

 private:
  test::TempDir root_;
  std::string originalPlayers_;
  std::unique_ptr<FaultSys> sys_;
};

}  // namespace varn::faults
