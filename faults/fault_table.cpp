// Runs the programs' own code under each fault of the table at the host seam
// and prints what happened as a Markdown table: the fault, where it struck,
// how the run ended, and the state of the files afterwards. Exits non-zero
// when any run ended otherwise than it must or left a file damaged.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "faults/fault_sys.h"
#include "game/player_record.h"
#include "platform/clock.h"
#include "platform/host/posix_files.h"
#include "platform/machine.h"
#include "platform/program_end.h"
#include "setup/igm_list.h"
#include "setup/setup_config.h"
#include "setup/setup_program.h"
#include "support/test_machine.h"

namespace varn::faults {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// How a run ended: the exit code main would give and the run-time error, if any.
struct Ending {
  int exitCode = 0;
  std::string error;
  bool keysRanOut = false;
};

struct Outcome {
  std::string happened;
  std::string files;
  bool ok = false;
};

struct Scenario {
  std::string fault;
  std::string where;
  std::function<Outcome()> run;
};

std::unique_ptr<Machine> MakeMachine(FaultSys& sys) {
  return std::make_unique<Machine>(std::make_unique<ManualClock>(Date{2026, 12, 22, 2}, TimeOfDay{12, 0, 0, 0}),
                                   std::make_unique<host::PosixFileSystem>("/nowhere/varn", sys));
}

// The body as main runs it: every way out caught, exit procedures run.
Ending RunLikeMain(Machine& machine, const std::function<void()>& body) {
  Ending ending;
  std::string error;
  ending.exitCode = RunProgram(machine.exits(), [&] {
    try {
      body();
    } catch (const RuntimeError& e) {
      ending.error = e.File() + ": " + e.Failure();
      throw;
    } catch (const std::logic_error&) {
      ending.keysRanOut = true;  // waited for a key the script did not have
      throw ProgramEnd{99};
    }
  });
  return ending;
}

// The temporary directory is shown as LORD's, so the table reads the same every run.
std::string Describe(const Ending& e, const TempDir& dir) {
  if (e.keysRanOut) return "waited for a key that never came";
  std::string text = "exit " + std::to_string(e.exitCode);
  if (!e.error.empty()) {
    std::string error = e.error;
    for (std::size_t at; (at = error.find(dir.str())) != std::string::npos;) error.replace(at, dir.str().size(), "$DIR");
    text += ", run-time error \"" + error + "\"";
  }
  return text;
}

// Files in dir other than those named: a replacement left half-way, say.
std::vector<std::string> Strays(const fs::path& dir, const std::vector<std::string>& expected) {
  std::vector<std::string> strays;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), dir).string();
    bool known = false;
    for (const std::string& e : expected) known = known || rel == e;
    if (!known) strays.push_back(rel);
  }
  return strays;
}

constexpr std::string_view kOldConfigName = "Old BBS";

// ---- VARNCFG: the setup screen's edit of the BBS name, saved to VARN.CFG.

enum class Expect { kDone, kRefused, kGone };

Outcome EditConfig(const std::vector<Fault>& faults, Expect expect) {
  const bool mustSave = expect == Expect::kDone;
  TempDir dir(true);
  const SetupConfig old{std::string(kOldConfigName), "Old Sysop", dir.str() + "/lord", dir.str() + "/game"};
  dir.Write("VARN.CFG", SetupConfigText(old));
  dir.Write("lord/3RDPARTY.DAT", "; modules\r\n");
  FaultSys sys;
  for (const Fault& f : faults) sys.Add(f);
  auto machine = MakeMachine(sys);
  machine->keyboard().Push("SANew BBS\rXE");
  const Ending ending = RunLikeMain(*machine, [&] { SetupProgram(*machine).MainMenu(); });

  const bool gone = !fs::exists(dir / "VARN.CFG");
  const std::string text = gone ? std::string() : dir.Read("VARN.CFG");
  SetupConfig edited = old;
  edited.BbsName = "New BBS";
  const bool isOld = !gone && text == SetupConfigText(old);
  const bool isNew = !gone && text == SetupConfigText(edited);
  const auto strays = Strays(dir.path(), {"VARN.CFG", "lord/3RDPARTY.DAT"});
  Outcome out;
  out.happened = Describe(ending, dir);
  out.files = std::string("VARN.CFG ") + (gone   ? "gone (the fault removed it), none made up"
                                          : isNew ? "holds the new name"
                                          : isOld ? "unchanged, whole"
                                                  : "DAMAGED");
  if (!strays.empty()) out.files += "; stray file " + strays.front();
  const bool endedRight = mustSave ? ending.exitCode == 0 && ending.error.empty()
                                   : ending.exitCode == RuntimeError::kExitCode && !ending.error.empty();
  const bool filesRight = expect == Expect::kDone ? isNew : expect == Expect::kGone ? gone : isOld;
  out.ok = !ending.keysRanOut && endedRight && filesRight && strays.empty() && sys.Fired();
  return out;
}

// ---- VARNCFG: install and uninstall over LORD's 3RDPARTY.DAT.

constexpr std::string_view kListBefore = "; LORD's in-game modules\r\nC:\\LORD\\ONE.EXE *\r\n`0O`2ne\r\n";

Outcome ChangeIgmList(bool install, const std::vector<Fault>& faults, bool mustChange) {
  TempDir dir(true);
  const SetupConfig config{"BBS", "Sysop", dir.str() + "/lord", dir.str() + "/game"};
  dir.Write("VARN.CFG", SetupConfigText(config));
  const std::string entry = config.GameDirectory + std::string(kIgmProgramSuffix) + "\r\n" +
                            std::string(kIgmNameLine) + "\r\n";
  const std::string without(kListBefore);
  const std::string with = without + entry;
  dir.Write("lord/3RDPARTY.DAT", install ? without : with);
  FaultSys sys;
  for (const Fault& f : faults) sys.Add(f);
  auto machine = MakeMachine(sys);
  machine->keyboard().Push(install ? "I\r\rE" : "UE");
  const Ending ending = RunLikeMain(*machine, [&] { SetupProgram(*machine).MainMenu(); });

  const std::string after = fs::exists(dir / "lord/3RDPARTY.DAT") ? dir.Read("lord/3RDPARTY.DAT") : "(gone)";
  const std::string& changed = install ? with : without;
  const std::string& unchanged = install ? without : with;
  const auto strays = Strays(dir.path(), {"VARN.CFG", "lord/3RDPARTY.DAT"});
  Outcome out;
  out.happened = Describe(ending, dir);
  out.files = "3RDPARTY.DAT ";
  if (after == changed) {
    out.files += install ? "has the entry" : "entry removed, rest kept";
  } else if (after == unchanged) {
    out.files += "unchanged, whole";
  } else {
    out.files += "DAMAGED";
  }
  if (!strays.empty()) out.files += "; stray file " + strays.front();
  const bool endedRight = mustChange ? ending.exitCode == 0 && ending.error.empty()
                                     : ending.exitCode == RuntimeError::kExitCode && !ending.error.empty();
  out.ok = !ending.keysRanOut && endedRight && after == (mustChange ? changed : unchanged) && strays.empty() &&
           sys.Fired();
  return out;
}

// ---- VARN: an award written to the caller's PLAYER.DAT record.

Outcome SaveAward(const std::vector<Fault>& faults, bool mustSave) {
  TempDir dir(true);
  constexpr int kPlayers = 3;
  constexpr std::int16_t kCaller = 1;
  std::string players;
  for (int i = 0; i < kPlayers; ++i) {
    PlayerRecord r;
    r.SetGold(1000 * (i + 1));
    r.SetLevel(static_cast<std::int16_t>(i + 2));
    players += r.ToBytes();
  }
  dir.Write("PLAYER.DAT", players);
  FaultSys sys;
  for (const Fault& f : faults) sys.Add(f);
  auto machine = MakeMachine(sys);
  const Ending ending = RunLikeMain(*machine, [&] {
    auto file = PlayerFile::Open(*machine, dir.str() + "/player.dat", kCaller);
    if (!file) throw std::runtime_error("PLAYER.DAT did not open");
    PlayerRecord record = file->Load();
    AddGold(record, 500);
    file->Save(record);
  });

  const std::string after = dir.Read("PLAYER.DAT");
  PlayerRecord awarded = PlayerRecord::FromBytes(players.substr(kCaller * PlayerRecord::kSize));
  AddGold(awarded, 500);
  std::string saved = players;
  saved.replace(kCaller * PlayerRecord::kSize, PlayerRecord::kSize, awarded.ToBytes());
  Outcome out;
  out.happened = Describe(ending, dir);
  out.files = "PLAYER.DAT ";
  out.files += after == saved ? "award saved, other records untouched"
               : after == players ? "unchanged, whole (no torn record)"
                                  : "DAMAGED";
  const bool endedRight = mustSave ? ending.exitCode == 0 && ending.error.empty()
                                   : ending.exitCode == RuntimeError::kExitCode && !ending.error.empty();
  out.ok = endedRight && after == (mustSave ? saved : players) && sys.Fired();
  return out;
}

Fault On(Call call, std::string file, int nth, Effect effect, int error = EIO, std::size_t limit = 1,
         bool repeat = false) {
  return Fault{call, std::move(file), -1, nth, repeat, effect, error, limit};
}

std::vector<Scenario> Scenarios() {
  // The replacement beside VARN.CFG or 3RDPARTY.DAT carries the writes; faults
  // on writes name no file, as nothing else is written in those runs.
  const Fault writeEintr = On(Call::kWrite, "", 1, Effect::kError, EINTR);
  const Fault shortWrites = On(Call::kWrite, "", 1, Effect::kShort, 0, 3, true);
  const Fault fullDisk = On(Call::kWrite, "", 1, Effect::kError, ENOSPC);
  const Fault shortThenFull = On(Call::kWrite, "", 2, Effect::kError, ENOSPC);
  const Fault firstShort = On(Call::kWrite, "", 1, Effect::kShort, 0, 7);
  const Fault fsyncFull = On(Call::kFsync, "", 1, Effect::kError, ENOSPC);
  return {
      {"EINTR on a write", "VARN.CFG save (setup screen)", [=] { return EditConfig({writeEintr}, Expect::kDone); }},
      {"short writes (3 bytes each)", "VARN.CFG save", [=] { return EditConfig({shortWrites}, Expect::kDone); }},
      {"disk full (ENOSPC)", "VARN.CFG save, first write", [=] { return EditConfig({fullDisk}, Expect::kRefused); }},
      {"short write, then disk full", "VARN.CFG save", [=] { return EditConfig({firstShort, shortThenFull}, Expect::kRefused); }},
      {"disk full at fsync", "VARN.CFG save", [=] { return EditConfig({fsyncFull}, Expect::kRefused); }},
      {"rename refused (EIO)", "VARN.CFG save, replacing the old file",
       [=] { return EditConfig({On(Call::kRename, "VARN.CFG", 1, Effect::kError, EIO)}, Expect::kRefused); }},
      {"file vanishes after the presence test", "VARN.CFG at VARNCFG start",
       [=] { return EditConfig({On(Call::kOpen, "VARN.CFG", 1, Effect::kVanish)}, Expect::kGone); }},
      {"EINTR on a write", "3RDPARTY.DAT install", [=] { return ChangeIgmList(true, {writeEintr}, true); }},
      {"short writes (3 bytes each)", "3RDPARTY.DAT install", [=] { return ChangeIgmList(true, {shortWrites}, true); }},
      {"disk full (ENOSPC)", "3RDPARTY.DAT install", [=] { return ChangeIgmList(true, {fullDisk}, false); }},
      {"short write, then disk full", "3RDPARTY.DAT install",
       [=] { return ChangeIgmList(true, {firstShort, shortThenFull}, false); }},
      {"disk full at fsync", "3RDPARTY.DAT uninstall", [=] { return ChangeIgmList(false, {fsyncFull}, false); }},
      {"disk full (ENOSPC)", "3RDPARTY.DAT uninstall", [=] { return ChangeIgmList(false, {fullDisk}, false); }},
      {"rename refused (EIO)", "3RDPARTY.DAT install",
       [=] { return ChangeIgmList(true, {On(Call::kRename, "3RDPARTY.DAT", 1, Effect::kError, EIO)}, false); }},
      {"EINTR on a write", "PLAYER.DAT award", [=] {
         return SaveAward({On(Call::kPwrite, "PLAYER.DAT", 1, Effect::kError, EINTR)}, true);
       }},
      {"short writes (7 bytes each)", "PLAYER.DAT award", [=] {
         return SaveAward({On(Call::kPwrite, "PLAYER.DAT", 1, Effect::kShort, 0, 7, true)}, true);
       }},
      {"disk full (ENOSPC)", "PLAYER.DAT award", [=] {
         return SaveAward({On(Call::kPwrite, "PLAYER.DAT", 1, Effect::kError, ENOSPC)}, false);
       }},
      {"short write, then disk full", "PLAYER.DAT award, mid-record", [=] {
         return SaveAward({On(Call::kPwrite, "PLAYER.DAT", 1, Effect::kShort, 0, 100),
                           On(Call::kPwrite, "PLAYER.DAT", 2, Effect::kError, ENOSPC)},
                          false);
       }},
      {"EINTR on a read", "PLAYER.DAT record load", [=] {
         return SaveAward({On(Call::kPread, "PLAYER.DAT", 1, Effect::kError, EINTR)}, true);
       }},
  };
}

}  // namespace
}  // namespace varn::faults

int main() {
  using namespace varn::faults;
  // The programs' own run-time error reports go to stderr; the table to stdout.
  int failures = 0;
  std::cout << "| fault | where | what happened | files afterwards | as required |\n";
  std::cout << "|---|---|---|---|---|\n";
  for (const Scenario& s : Scenarios()) {
    Outcome out;
    try {
      out = s.run();
    } catch (const std::exception& e) {
      out.happened = std::string("harness failed: ") + e.what();
    }
    if (!out.ok) ++failures;
    std::cout << "| " << s.fault << " | " << s.where << " | " << out.happened << " | " << out.files << " | "
              << (out.ok ? "yes" : "**NO**") << " |\n";
  }
  std::cout << "\n" << failures << " of " << Scenarios().size() << " runs not as required\n";
  return failures == 0 ? 0 : 1;
}
