// Start-up in its order: the program's directory, VARN.CFG, INFO.<node>, the
// door layer on LORD's node control file, PLAYER.DAT and the caller's record,
// the daily reset and the entrance check; then the Training Grounds.
#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>

#include "comm/com_port.h"
#include "door/io/door.h"
#include "door/startup/startup_error.h"
#include "game/game.h"
#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "platform/runtime/text_file.h"
#include "platform/text/numbers.h"
#include "platform/text/text_case.h"

namespace varn {

namespace {

constexpr std::size_t kProgramFileNameLength = 8;  // "VARN.EXE"
constexpr std::size_t kConfigLines = 4;
constexpr std::size_t kLordDirectoryLine = 3;
constexpr std::size_t kInfoTextLines = 12;  // lines 3 to 14
constexpr std::size_t kPlayerNameLine = 6;
// The name LORD's list of modules starts the game by, in its own directory.
constexpr std::string_view kProgramFileName = "VARN.EXE";
// A program outside any game directory cannot be set up by a missing file's
// usual remedy; the run fails rather than ending as the game chose to.
constexpr int kNoGameDirectoryExitCode = 1;

// "600 gold", "2 gems", "a skill use", joined by ", ".
std::string AwardText(const Award& award) {
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (award.gold != 0) add(DecimalText(award.gold) + " gold");
  if (award.gems != 0) add(DecimalText(award.gems) + " gems");
  if (award.skillUse != 0) add("a skill use");
  return text;
}

std::int16_t ReadInteger(TextReader& reader, const std::string& name, int lineNumber) {
  const std::string line = reader.ReadLine();
  const std::optional<std::int32_t> value = ParseLeadingNumber(line);
  if (!value || *value < std::numeric_limits<std::int16_t>::min() ||
      *value > std::numeric_limits<std::int16_t>::max()) {
    RaiseRuntimeError(name, "line " + DecimalText(lineNumber) + " is not a number: invalid numeric format");
  }
  return static_cast<std::int16_t>(*value);
}

}  // namespace

Game::Game(Machine& machine, Door& door)
    : machine_(machine), door_(door), writer_(door), lockWaiter_(machine, [this] { WatchCaller(); }) {}

void Game::WatchCaller() {
  if (door_.CallerCarrierLost()) door_.CarrierLostEnding();
}

Game::~Game() = default;

void Game::Run() {
  FindProgramDirectory();
  ReadConfiguration();
  ReadInfoFile();
  StartDoor();
  door_.DoorClearScreen();
  OpenPlayerFile();
  playerRecord_ = playerFile_->Load();
  DailyReset();
  EntranceCheck();
  TrainingGrounds();
}

void Game::NotFoundLine(std::string_view name, std::string_view dosPath, std::string_view remedy) {
  const std::string line = std::string(name) + " not found";
  machine_.console().WriteLn(line);
  machine_.LogFailureLine(line);
  machine_.LogFailureLine(LookedFor(machine_, {dosPath}) + std::string(remedy));
}

bool Game::FileExists(std::string_view path) { return machine_.files().FileExists(path); }

void Game::Reseed() { random_.Reseed(machine_.clock().Now()); }

void Game::FindProgramDirectory() {
  // The DOS rule counts characters: it drops the 8 of "VARN.EXE" and keeps the
  // separator before them.
  const std::string path = machine_.files().ProgramPath();
  programDirectory_ =
      path.size() > kProgramFileNameLength ? path.substr(0, path.size() - kProgramFileNameLength) : "";
  nodeNumber_ = machine_.Arg(1);
}

void Game::ReadConfiguration() {
  // Missing (or no regular file): the line the sysop knows. There but not
  // readable: a run-time error that says why, not a false "not found".
  const std::string path = ProgramFile("VARN.CFG");
  // Messages name the file by its full path: the sysop sees which VARN.CFG.
  std::optional<std::string> contents = ReadTextInput(machine_, path, FullHostPath(machine_.files(), path));
  if (!contents) {
    const std::string directory = ShownPath(FullHostPath(machine_.files(), programDirectory_));
    // LORD starts the game as VARN.EXE in the game's directory; a program with
    // none beside it (an installed copy started from PATH) is in no game
    // directory, and VARNCFG there would not help.
    if (!FileExists(ProgramFile(kProgramFileName))) {
      NotFoundLine("VARN.CFG", path,
                   "; " + directory + " is no game directory (no " + std::string(kProgramFileName) +
                       " there); make one with varn-gamedir DIR, run varncfg in DIR, and start DIR/" +
                       std::string(kProgramFileName));
      EndProgram(kNoGameDirectoryExitCode);
    }
    NotFoundLine("VARN.CFG", path, "; run varncfg in " + directory + " to make it");
    EndProgram(0);
  }
  TextReader reader(std::move(*contents));
  for (std::size_t line = 1; line <= kConfigLines; ++line) {
    std::string text = reader.ReadLine();
    if (line == kLordDirectoryLine) lordDirectory_ = std::move(text);
  }
}

void Game::ReadInfoFile() {
  const std::string name = "INFO." + nodeNumber_;
  std::optional<std::string> contents = ReadTextInput(machine_, name, FullHostPath(machine_.files(), name));
  if (!contents) {
    NotFoundLine(name, name, ", in the current directory, where LORD leaves it");
    EndProgram(0);
  }
  TextReader reader(std::move(*contents));
  playerIndex_ = ReadInteger(reader, name, 1);
  graphicsMode_ = ReadInteger(reader, name, 2);
  for (std::size_t line = 3; line < 3 + kInfoTextLines; ++line) {
    std::string text = reader.ReadLine();
    if (line == kPlayerNameLine) playerName_ = std::move(text);
  }
  writer_.SetGraphicsMode(graphicsMode_);
}

void Game::StartDoor() {
  door_.DoorStart(lordDirectory_ + "\\node" + nodeNumber_ + ".dat");
  door_.SetStatusColours(kStatusForeground, kStatusBackground);
  door_.SetProgramName(kProgramName);
}

void Game::OpenPlayerFile() {
  const std::string path = lordDirectory_ + "\\PLAYER.DAT";
  OpenResult opened = machine_.files().TryOpen(path, OpenMode::kReadWrite);
  if (!opened.file) {
    // LORD's file there but closed to this node (its permissions, a read-only
    // file system, no descriptor left) is no missing file: the sysop is told
    // why, and the run ends as for any other file error.
    if (opened.failure == OpenFailure::kRefused) RaiseRuntimeError(path, "cannot be opened: " + opened.reason);
    if (opened.failure == OpenFailure::kNotRegular)
      machine_.LogLine(ShownPath(path) + ": " + opened.reason + ", not a file");
    NotFoundLine("PLAYER.DAT", path, ", in LORD's directory (line 3 of VARN.CFG)");
    EndProgram(0);
  }
  playerFile_ = std::make_unique<PlayerFile>(machine_, path, std::move(opened.file), playerIndex_);
  playerFile_->UseLockWaiter(lockWaiter_);
}

void Game::SavePlayerRecord() {
  const Award award = pendingAward_;
  pendingAward_ = Award{};
  // An award that came to nothing (a level outside the bands) writes nothing.
  if (award.Empty()) return;
  try {
    playerRecord_ = playerFile_->SaveAward(award);
  } catch (...) {
    // A run that ends here (an error, the caller gone during the wait for the
    // record) has shown the caller an award the file does not hold: the
    // sysop's log says so.
    machine_.LogLine(std::string(PlayerFile::kName) + ": record " + DecimalText(playerIndex_) + ": award of " +
                     AwardText(award) + " not saved");
    throw;
  }
}

char Game::ReadKeyUpper() { return UpCase(static_cast<char>(door_.DoorReadKey())); }

char Game::ReadOneOf(std::string_view keys) {
  for (;;) {
    const char key = ReadKeyUpper();
    if (key != '\0' && keys.find(key) != std::string_view::npos) return key;
  }
}

void Game::Lines(std::initializer_list<std::string_view> lines) {
  writer_.WritePipeLines(lines);
}

void Game::NumberLine(std::string_view before, std::int32_t n, std::string_view after) {
  // Built on the stack: the line is shown at a key of a game, and its texts
  // are short constants.
  std::array<char, kNumberLineRoom> line;
  const std::size_t digitsRoom = std::numeric_limits<std::int32_t>::digits10 + 2;  // sign and all digits
  if (before.size() + digitsRoom + after.size() > line.size()) {
    Line(std::string(before) + DecimalText(n) + std::string(after));
    return;
  }
  char* end = std::copy(before.begin(), before.end(), line.data());
  end = std::to_chars(end, end + digitsRoom, n).ptr;
  end = std::copy(after.begin(), after.end(), end);
  Line(std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
}

}  // namespace varn
