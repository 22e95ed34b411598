// Runs the programs' own code under each fault of the table at the host seam
// and prints what happened as a Markdown table: the fault, where it struck,
// how the run ended, and the state of the files afterwards. Exits non-zero
// when any run ended otherwise than it must or left a file damaged.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "faults/fault_sys.h"
#include "faults/game_session.h"
#include "game/player_record.h"
#include "game/visit_record.h"
#include "platform/devices/clock.h"
#include "platform/host/files/posix_files.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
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
  return std::make_unique<Machine>(
      std::make_unique<ManualClock>(Date{2026, 12, 22, 2}, TimeOfDay{12, 0, 0, 0}),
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
    for (std::size_t at; (at = error.find(dir.str())) != std::string::npos;)
      error.replace(at, dir.str().size(), "$DIR");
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
  out.files = std::string("VARN.CFG ") + (gone    ? "gone (the fault removed it), none made up"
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
  const std::string entry =
      IgmProgramLine(config.GameDirectory) + "\r\n" + std::string(kIgmNameLine) + "\r\n";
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
  out.ok = !ending.keysRanOut && endedRight && after == (mustChange ? changed : unchanged) &&
           strays.empty() && sys.Fired();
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
    file->Load();
    file->SaveAward(Award{500});
  });

  const std::string after = dir.Read("PLAYER.DAT");
  PlayerRecord awarded = PlayerRecord::FromBytes(players.substr(kCaller * PlayerRecord::kSize));
  AddGold(awarded, 500);
  std::string saved = players;
  saved.replace(kCaller * PlayerRecord::kSize, PlayerRecord::kSize, awarded.ToBytes());
  Outcome out;
  out.happened = Describe(ending, dir);
  out.files = "PLAYER.DAT ";
  out.files += after == saved     ? "award saved, other records untouched"
               : after == players ? "unchanged, whole (no torn record)"
                                  : "DAMAGED";
  const bool endedRight = mustSave ? ending.exitCode == 0 && ending.error.empty()
                                   : ending.exitCode == RuntimeError::kExitCode && !ending.error.empty();
  out.ok = endedRight && after == (mustSave ? saved : players) && sys.Fired();
  return out;
}

// ---- VARN: whole game sessions (caller on pipes, real host pieces).

// Joust (won), a sword fight, back to the grounds and quit: one award written
// to PLAYER.DAT, the visit marked in VARN.DAT, the daily reset on the way in.
constexpr std::string_view kSessionKeys = "DJR\rSL\rL\rL\rB\rL\rL\rQQ\r\r\r";

// What a fault-free session leaves, to compare the faulted ones with.
struct Reference {
  SessionResult result;
  std::string players;
  std::string visits;
  std::size_t lineWrites = 0, lineReads = 0;
};

const Reference& CleanSession() {
  static const Reference reference = [] {
    GameSession session;
    Reference r;
    r.result = session.Run(std::string(kSessionKeys), {});
    r.players = session.Read(session.LordDir() / "PLAYER.DAT");
    r.visits = session.Read(session.GameDir() / kVisitFileName);
    r.lineWrites = session.sys().Count(Call::kWrite, "");
    r.lineReads = session.sys().Count(Call::kRead, "");
    return r;
  }();
  return reference;
}

std::string SessionEnding(const SessionResult& r) {
  if (r.stuck) return "kept waiting after the caller had gone";
  std::string text = "exit " + std::to_string(r.exitCode);
  if (!r.runtimeError.empty()) {
    std::string error = r.runtimeError;
    const auto slash = error.find_last_of('/', error.find(':'));
    if (slash != std::string::npos) error = error.substr(slash + 1);
    text += ", run-time error \"" + error + "\"";
  }
  if (r.localLines.find("Carrier Dropped, returning to BBS.") != std::string::npos) {
    text += ", \"Carrier Dropped\"";
  } else if (r.exitCode == 0 && !r.scriptRanOut) {
    // A start-up ending: its last line on the local console says why (the
    // door log's "looked for" line after it names the path, not the ending).
    std::string lines = r.localLines;
    std::string last;
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = std::min(lines.find('\n', at), lines.size());
      const std::string line = lines.substr(at, end - at);
      if (!line.empty() && line.rfind("  looked for ", 0) != 0) last = line;
      at = end + 1;
    }
    if (last.rfind("ERROR: ", 0) == 0 || last.find(" not found") != std::string::npos)
      text += ", \"" + last + "\"";
  }
  return text;
}

// PLAYER.DAT against the original and the clean run: only the caller's record
// may differ, and in it only the fields an award raises.
std::string PlayersState(const std::string& after, const std::string& original, const std::string& awarded,
                         bool* whole) {
  *whole = after.size() == original.size();
  if (!*whole) return "PLAYER.DAT DAMAGED (size)";
  if (after == original) return "PLAYER.DAT unchanged";
  if (after == awarded) return "PLAYER.DAT award saved";
  const std::size_t at = GameSession::kCaller * PlayerRecord::kSize;
  for (std::size_t i = 0; i < after.size(); ++i) {
    const bool own = i >= at && i < at + PlayerRecord::kSize;
    const std::size_t field = i - at;
    const bool awardField =
        own &&
        ((field >= PlayerRecord::kGoldOffset && field < PlayerRecord::kGoldOffset + 4) ||
         (field >= PlayerRecord::kGemsOffset && field < PlayerRecord::kGemsOffset + 2) ||
         (field >= PlayerRecord::kDeathKnightUsesOffset && field <= PlayerRecord::kThievingUsesOffset));
    if (after[i] != original[i] && !awardField) {
      *whole = false;
      return "PLAYER.DAT DAMAGED (byte " + std::to_string(i) + ")";
    }
  }
  return "PLAYER.DAT award fields only";
}

std::string VisitsState(const GameSession& session, bool* whole) {
  const auto path = session.GameDir() / kVisitFileName;
  *whole = true;
  if (!session.Exists(path)) return "VARN.DAT absent";
  const auto record = VisitRecord::Decode(session.Read(path));
  if (!record || session.Read(path).size() != VisitRecord::kSize) {
    *whole = false;
    return "VARN.DAT DAMAGED";
  }
  for (int i = 0; i < static_cast<int>(VisitRecord::kPlayers); ++i) {
    if (i != GameSession::kCaller && record->VisitedToday[static_cast<std::size_t>(i)] != 0) {
      *whole = false;
      return "VARN.DAT DAMAGED (another player marked)";
    }
  }
  return record->Visited(GameSession::kCaller) ? "VARN.DAT marked" : "VARN.DAT not marked";
}

std::vector<std::string> Leftovers(const GameSession& session) {
  std::vector<std::string> stray;
  for (const auto& dir : {session.LordDir(), session.GameDir()})
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name.find(".new~") != std::string::npos) stray.push_back(name);
    }
  return stray;
}

// What a run under faults must end as.
struct SessionExpect {
  std::vector<int> exitCodes;  // any of these
  bool runtimeError = false;
  std::string errorFile;  // the file the run-time error must name
  bool carrierDropped = false;
  bool sameCallerBytes = false;
  std::string players;  // "original", "awarded" or "" (award fields only)
  std::string visits;   // "marked", "not marked", "absent" or "" (any whole state)
};

struct Judged {
  std::string happened, files;
  bool ok = false;
};

Judged JudgeSession(GameSession& session, const SessionResult& r, const SessionExpect& e) {
  const Reference& clean = CleanSession();
  Judged j;
  j.happened = SessionEnding(r);
  bool playersWhole = false, visitsWhole = false;
  const std::string players = PlayersState(session.Read(session.LordDir() / "PLAYER.DAT"),
                                           session.OriginalPlayers(), clean.players, &playersWhole);
  const std::string visits = VisitsState(session, &visitsWhole);
  const auto stray = Leftovers(session);
  j.files = players + "; " + visits;
  if (!stray.empty()) j.files += "; stray " + stray.front();
  bool ok = !r.stuck && playersWhole && visitsWhole && stray.empty();
  ok = ok && std::find(e.exitCodes.begin(), e.exitCodes.end(), r.exitCode) != e.exitCodes.end();
  ok = ok && (e.runtimeError == !r.runtimeError.empty());
  if (!e.errorFile.empty()) ok = ok && r.runtimeError.find(e.errorFile) != std::string::npos;
  if (e.carrierDropped)
    ok = ok && r.localLines.find("Carrier Dropped, returning to BBS.") != std::string::npos;
  if (e.sameCallerBytes) ok = ok && r.callerBytes == clean.result.callerBytes;
  if (e.players == "original") ok = ok && players == "PLAYER.DAT unchanged";
  if (e.players == "awarded") ok = ok && players == "PLAYER.DAT award saved";
  if (!e.visits.empty()) ok = ok && visits == "VARN.DAT " + e.visits;
  j.ok = ok && session.sys().Fired();
  return j;
}

Outcome GameUnderFaults(const std::vector<Fault>& plan, const SessionExpect& expect, bool resetDone = false) {
  GameSession session;
  if (resetDone) session.ResetDoneToday();
  const SessionResult r = session.Run(std::string(kSessionKeys), plan);
  const Judged j = JudgeSession(session, r, expect);
  return {j.happened, j.files, j.ok};
}

// A hang-up at each of the clean run's system calls of one kind on the line,
// one run each; one row for all of them.
Outcome HangUpEverywhere(Call call) {
  const Reference& clean = CleanSession();
  const std::size_t points = call == Call::kWrite ? clean.lineWrites : clean.lineReads;
  std::size_t good = 0;
  std::string firstBad;
  std::map<std::string, int> endings;
  for (std::size_t k = 1; k <= points; ++k) {
    GameSession session;
    const int fd = call == Call::kWrite ? GameSession::kLineFd : GameSession::kLineInFd;
    const SessionResult r =
        session.Run(std::string(kSessionKeys), {{call, "", fd, static_cast<int>(k), false, Effect::kHangUp}});
    SessionExpect e;
    e.exitCodes = {0};
    Judged j = JudgeSession(session, r, e);
    // Before the player quit, the hang-up is the carrier-lost ending; at the
    // last writes the player has quit already (the visit is marked), and the
    // run ends that way or notices the hang-up on its way out.
    const bool dropped = r.localLines.find("Carrier Dropped, returning to BBS.") != std::string::npos;
    const bool quit = j.files.find("VARN.DAT marked") != std::string::npos;
    // The line batches output by the clock, so a run may make a write or two
    // fewer than the clean one: a fault past its last write never strikes, and
    // that run must simply end as the clean one did.
    if (!session.sys().Fired()) j.ok = r.exitCode == 0 && quit && !dropped && !r.stuck;
    j.ok = j.ok && (dropped || quit);
    ++endings[j.files];
    if (j.ok) {
      ++good;
    } else if (firstBad.empty()) {
      firstBad =
          "at " + std::string(CallName(call)) + " " + std::to_string(k) + ": " + j.happened + "; " + j.files;
    }
  }
  Outcome out;
  out.happened = std::to_string(good) + " of " + std::to_string(points) +
                 " runs as required: exit 0, \"Carrier Dropped\" (or the player had quit already)";
  if (!firstBad.empty()) out.happened += "; first failure " + firstBad;
  for (const auto& [state, n] : endings)
    out.files += (out.files.empty() ? "" : "; ") + std::to_string(n) + "x " + state;
  out.ok = good == points && points > 0;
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
      {"EINTR on a write", "VARN.CFG save (setup screen)",
       [=] { return EditConfig({writeEintr}, Expect::kDone); }},
      {"short writes (3 bytes each)", "VARN.CFG save",
       [=] { return EditConfig({shortWrites}, Expect::kDone); }},
      {"disk full (ENOSPC)", "VARN.CFG save, first write",
       [=] { return EditConfig({fullDisk}, Expect::kRefused); }},
      {"short write, then disk full", "VARN.CFG save",
       [=] {
         return EditConfig({firstShort, shortThenFull}, Expect::kRefused);
       }},
      {"disk full at fsync", "VARN.CFG save", [=] { return EditConfig({fsyncFull}, Expect::kRefused); }},
      {"EINTR at fsync", "VARN.CFG save",
       [=] { return EditConfig({On(Call::kFsync, "", 1, Effect::kError, EINTR)}, Expect::kDone); }},
      {"rename refused (EIO)", "VARN.CFG save, replacing the old file",
       [=] { return EditConfig({On(Call::kRename, "VARN.CFG", 1, Effect::kError, EIO)}, Expect::kRefused); }},
      {"file vanishes after the presence test", "VARN.CFG at VARNCFG start",
       [=] { return EditConfig({On(Call::kOpen, "VARN.CFG", 1, Effect::kVanish)}, Expect::kGone); }},
      {"EINTR on a write", "3RDPARTY.DAT install", [=] { return ChangeIgmList(true, {writeEintr}, true); }},
      {"short writes (3 bytes each)", "3RDPARTY.DAT install",
       [=] { return ChangeIgmList(true, {shortWrites}, true); }},
      {"disk full (ENOSPC)", "3RDPARTY.DAT install", [=] { return ChangeIgmList(true, {fullDisk}, false); }},
      {"short write, then disk full", "3RDPARTY.DAT install",
       [=] {
         return ChangeIgmList(true, {firstShort, shortThenFull}, false);
       }},
      {"disk full at fsync", "3RDPARTY.DAT uninstall",
       [=] { return ChangeIgmList(false, {fsyncFull}, false); }},
      {"disk full (ENOSPC)", "3RDPARTY.DAT uninstall",
       [=] { return ChangeIgmList(false, {fullDisk}, false); }},
      {"rename refused (EIO)", "3RDPARTY.DAT install",
       [=] {
         return ChangeIgmList(true, {On(Call::kRename, "3RDPARTY.DAT", 1, Effect::kError, EIO)}, false);
       }},
      {"hang-up at every write to the caller", "VARN session (joust, sword fight, quit)",
       [=] { return HangUpEverywhere(Call::kWrite); }},
      {"hang-up at every read of the caller's keys", "VARN session",
       [=] { return HangUpEverywhere(Call::kRead); }},
      {"short writes (7 bytes) and EINTR on the caller's line", "VARN session",
       [=] {
         SessionExpect e{{0}, false, "", false, true, "awarded", "marked"};
         return GameUnderFaults({{Call::kWrite, "", GameSession::kLineFd, 1, true, Effect::kShort, 0, 7},
                                 {Call::kRead, "", GameSession::kLineInFd, 2, false, Effect::kError, EINTR},
                                 {Call::kPoll, "", -1, 3, false, Effect::kError, EINTR}},
                                e);
       }},
      {"disk full (ENOSPC)", "PLAYER.DAT, the sword fight's gems",
       [=] {
         SessionExpect e{
             {RuntimeError::kExitCode}, true, "PLAYER.DAT", false, false, "original", "not marked"};
         return GameUnderFaults({On(Call::kPwrite, "PLAYER.DAT", 1, Effect::kError, ENOSPC)}, e);
       }},
      {"short write, then disk full", "PLAYER.DAT, the sword fight's gems, cut inside the field",
       [=] {
         SessionExpect e{
             {RuntimeError::kExitCode}, true, "PLAYER.DAT", false, false, "original", "not marked"};
         // The award writes only the gem bytes that change (255 + 2 changes
         // both, 156 and 157): one lands, the next finds the disk full.
         return GameUnderFaults({On(Call::kPwrite, "PLAYER.DAT", 1, Effect::kShort, 0, 1),
                                 On(Call::kPwrite, "PLAYER.DAT", 2, Effect::kError, ENOSPC)},
                                e);
       }},
      {"disk full (ENOSPC)", "VARN.DAT, marking the visit at Quit",
       [=] {
         // The mark is a whole new file written beside: today's reset done,
         // its write is the run's first of a VARN.DAT file.
         SessionExpect e{{RuntimeError::kExitCode}, true, "VARN.DAT", false, false, "awarded", "not marked"};
         return GameUnderFaults({On(Call::kWrite, "VARN.DAT*", 1, Effect::kError, ENOSPC, 1, true)}, e, true);
       }},
      {"disk full at fsync", "VARN.DAT, marking the visit at Quit",
       [=] {
         SessionExpect e{{RuntimeError::kExitCode}, true, "VARN.DAT", false, false, "awarded", "not marked"};
         return GameUnderFaults({On(Call::kFsync, "VARN.DAT*", 1, Effect::kError, ENOSPC, 1, true)}, e, true);
       }},
      {"I/O error at the directory's fsync", "VARN.DAT, marking the visit at Quit (after its rename)",
       [=] {
         // The new file is in place but not known to be on the disk: an error.
         SessionExpect e{{RuntimeError::kExitCode}, true, "VARN.DAT", false, false, "awarded", ""};
         return GameUnderFaults({On(Call::kFsync, "VARN", 1, Effect::kError, EIO, 1, true)}, e, true);
       }},
      {"disk full (ENOSPC)", "VARN.DAT, the daily reset's new file",
       [=] {
         SessionExpect e{{RuntimeError::kExitCode}, true, "VARN.DAT", false, false, "original", "absent"};
         return GameUnderFaults({On(Call::kWrite, "VARN.DAT*", 1, Effect::kError, ENOSPC, 1, true)}, e);
       }},
      {"disk full at fsync", "VARNA.DAT, the daily reset's stamp",
       [=] {
         SessionExpect e{{RuntimeError::kExitCode}, true, "VARNA.DAT", false, false, "original", "absent"};
         return GameUnderFaults({On(Call::kFsync, "VARNA.DAT*", 1, Effect::kError, ENOSPC, 1, true)}, e);
       }},
      {"rename refused (EIO)", "VARNA.DAT, the new day's stamp, after the flags were cleared",
       [=] {
         // The stamp is written last: a run cut short here leaves the old
         // stamp, so the next run resets again.
         SessionExpect e{{RuntimeError::kExitCode}, true, "VARNA.DAT", false, false, "original", "not marked"};
         return GameUnderFaults({On(Call::kRename, "VARNA.DAT", 2, Effect::kError, EIO)}, e);
       }},
      {"read-only file system (EROFS)", "VARN.DAT, opened for writing before the Training Grounds",
       [=] {
         // The entrance check opens VARN.DAT for writing as it reads it; refused,
         // the file is read only (its second open), and the test for writing
         // opens it once more: no grounds, nothing paid.
         SessionExpect e{{RuntimeError::kExitCode}, true, "VARN.DAT", false, false, "original", "not marked"};
         return GameUnderFaults({On(Call::kOpen, "VARN.DAT", 1, Effect::kError, EROFS),
                                 On(Call::kOpen, "VARN.DAT", 3, Effect::kError, EROFS)},
                                e, true);
       }},
      {"file vanishes once opened", "VARNA.DAT at the daily reset",
       [=] {
         // The stamp read is today's: the day goes on as if it were there.
         SessionExpect e{{0}, false, "", false, false, "awarded", "marked"};
         return GameUnderFaults({On(Call::kOpen, "VARNA.DAT", 1, Effect::kVanish)}, e, true);
       }},
      {"file vanishes once opened", "VARN.DAT at the entrance check",
       [=] {
         // Quit finds no file to mark and writes a new one with the mark.
         SessionExpect e{{0}, false, "", false, false, "awarded", "marked"};
         return GameUnderFaults({On(Call::kOpen, "VARN.DAT", 1, Effect::kVanish)}, e, true);
       }},
      {"file vanishes after the game read it", "INFO.1 at the door's start",
       [=] {
         SessionExpect e{{0, RuntimeError::kExitCode}, false, "", false, false, "original", ""};
         return GameUnderFaults({On(Call::kOpen, "INFO.1", 1, Effect::kVanish)}, e);
       }},
      {"EINTR on a write", "PLAYER.DAT award",
       [=] { return SaveAward({On(Call::kPwrite, "PLAYER.DAT", 1, Effect::kError, EINTR)}, true); }},
      {"short writes (7 bytes each)", "PLAYER.DAT award",
       [=] { return SaveAward({On(Call::kPwrite, "PLAYER.DAT", 1, Effect::kShort, 0, 7, true)}, true); }},
      {"disk full (ENOSPC)", "PLAYER.DAT award",
       [=] { return SaveAward({On(Call::kPwrite, "PLAYER.DAT", 1, Effect::kError, ENOSPC)}, false); }},
      {"short write, then disk full", "PLAYER.DAT award, cut inside the gold field",
       [=] {
         return SaveAward({On(Call::kPwrite, "PLAYER.DAT", 1, Effect::kShort, 0, 1),
                           On(Call::kPwrite, "PLAYER.DAT", 2, Effect::kError, ENOSPC)},
                          false);
       }},
      {"disk full at fsync", "PLAYER.DAT award",
       [=] { return SaveAward({On(Call::kFsync, "PLAYER.DAT", 1, Effect::kError, ENOSPC)}, false); }},
      {"EINTR at fsync", "PLAYER.DAT award",
       [=] { return SaveAward({On(Call::kFsync, "PLAYER.DAT", 1, Effect::kError, EINTR)}, true); }},
      {"EINTR on a read", "PLAYER.DAT record load",
       [=] { return SaveAward({On(Call::kPread, "PLAYER.DAT", 1, Effect::kError, EINTR)}, true); }},
  };
}

}  // namespace
}  // namespace varn::faults

int main(int argc, char** argv) {
  using namespace varn::faults;
  if (argc == 3 && std::string(argv[1]) == "--probe") {
    // A clean session with the keys given: what it did, for writing scenarios.
    GameSession session;
    const SessionResult r = session.Run(argv[2], {});
    std::cout << "exit " << r.exitCode << " error '" << r.runtimeError << "' ran out " << r.scriptRanOut
              << " stuck " << r.stuck << "\nlocal:\n"
              << r.localLines << "caller bytes " << r.callerBytes.size() << "\n";
    for (Call c :
         {Call::kWrite, Call::kRead, Call::kPoll, Call::kPwrite, Call::kOpen, Call::kRename, Call::kStat})
      std::cout << CallName(c) << " " << session.sys().Count(c) << "  ";
    std::cout << "\nPLAYER.DAT pwrites " << session.sys().Count(Call::kPwrite, "PLAYER.DAT")
              << ", VARN.DAT pwrites " << session.sys().Count(Call::kPwrite, "VARN.DAT")
              << ", renames to VARN.DAT " << session.sys().Count(Call::kRename, "VARN.DAT") << ", VARNA.DAT "
              << session.sys().Count(Call::kRename, "VARNA.DAT") << "\n";
    std::cout << r.callerBytes << "\n";
    return 0;
  }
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
