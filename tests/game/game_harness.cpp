#include "game/game_harness.h"

#include <stdexcept>

#include "platform/dos/files.h"
#include "platform/host/files/posix_files.h"
#include "platform/machine/program_end.h"

namespace varn::game_test {

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::string Cut(std::string row) {
  while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
  return row;
}

}  // namespace

std::string FixtureRecord(const FixturePlayer& player, int index) {
  PlayerRecord record;
  for (std::size_t i = 0; i < PlayerRecord::kSize; ++i)
    record.data()[i] = static_cast<std::uint8_t>(i * 7 + index * 13 + 1);
  record.SetGold(player.gold);
  record.SetLevel(player.level);
  record.SetGems(player.gems);
  record.SetClass(player.cls);
  for (std::size_t offset : {PlayerRecord::kDeathKnightUsesOffset, PlayerRecord::kMysticalUsesOffset,
                             PlayerRecord::kThievingUsesOffset}) {
    record.SetSkillUses(offset, player.skillUses);
  }
  return record.ToBytes();
}

std::string RowsText(const Console& console, int first, int last) {
  std::string out;
  for (int row = first; row <= last; ++row) out += Cut(console.RowText(row)) + "\n";
  return out;
}

// Hands the next key over when the program idles in a key wait; with none
// left, the caller hangs up (remote) or the run ends with kOutOfKeys (local).
void GameRun::AtWait() {
  // The door's own waits while it starts (the RIP query's answer) get no key:
  // keys go to the game, whose first act after the door's start is its name.
  if (!door_ || door_->ProgramName() != Game::kProgramName) return;
  // A key handed over and not taken yet: the program is not waiting for one.
  if (line_ ? line_->ByteWaiting() : machine_->keyboard().KeyWaiting()) return;
  screens_.push_back(ConsoleRows());
  if (onWait) onWait(*this);
  if (keys_.empty()) {
    if (line_) {
      line_->signals().dcd = false;
      if (++hangupWaits_ > kHangupWaits) EndProgram(kOutOfKeys);
      return;
    }
    EndProgram(kOutOfKeys);
  }
  const Key key = keys_.front();
  keys_.pop_front();
  if (key.time) clock_->SetTime(*key.time);
  if (line_) {
    line_->Feed(std::string(1, key.key));
  } else {
    machine_->keyboard().Push(static_cast<std::uint8_t>(key.key));
  }
}

GameRun::GameRun(RunOptions options) : options_(std::move(options)) {
  WriteInstallation();
  previousDir_ = std::filesystem::current_path();
  std::filesystem::current_path(LordDir());  // INFO.<node> and JOUST.ANS are looked up here
}

GameRun::~GameRun() {
  game_.reset();
  door_.reset();
  machine_.reset();
  std::error_code ec;
  std::filesystem::current_path(previousDir_, ec);
}

void GameRun::WriteInstallation() {
  std::filesystem::create_directories(LordDir());
  std::filesystem::create_directories(GameDir());
  for (std::size_t i = 0; i < options_.players.size(); ++i)
    originalPlayers_ += FixtureRecord(options_.players[i], static_cast<int>(i));
  WriteLordFile("PLAYER.DAT", originalPlayers_);
  WriteLordFile("node1.dat", Lines({"BBSTYPE DOORSYS", "STATUS ON", "COMPORT 1"}));
  const bool remote = options_.remote;
  WriteLordFile("INFO.1", Lines({std::to_string(options_.playerIndex), std::to_string(options_.graphics), "1",
                                 "0", "60", options_.playerName, options_.playerName, "", remote ? "1" : "0",
                                 remote ? "38400" : "0", "0", "0", "0", "0"}));
  if (options_.joustPicture) WriteLordFile("JOUST.ANS", "\x1b[1;33mJOUST\x1b[0m\r\n");
  WriteGameFile("VARN.CFG", Lines({"Test BBS", "Test Sysop", LordDir().string(), GameDir().string()}));
  // The name LORD starts the game by, as in every game directory: a stand-in
  // (the program runs in-process).
  WriteGameFile("VARN.EXE", "");
}

int GameRun::Play(const char* keys) {
  std::vector<Key> script;
  for (const char* c = keys; *c; ++c) script.emplace_back(*c);
  return Play(std::move(script));
}

int GameRun::Play(std::vector<Key> keys) {
  game_.reset();
  door_.reset();
  machine_.reset();
  keys_.assign(keys.begin(), keys.end());
  screens_.clear();
  callerBytes_.clear();
  auto clock = std::make_unique<ManualClock>(options_.date, options_.time);
  clock_ = clock.get();
  machine_ = std::make_unique<Machine>(
      std::move(clock), std::make_unique<host::PosixFileSystem>((GameDir() / "varn").string()));
  machine_->args() = {"1"};
  host_ = std::make_unique<test::ScriptedHost>();
  host_->onWait = [this](int) { AtWait(); };
  hangupWaits_ = 0;
  machine_->SetHost(host_.get());
  line_.reset();
  if (options_.remote) {
    line_ = std::make_unique<BufferLine>();
    machine_->AttachCallerLine(line_.get());
  }
  door_ = std::make_unique<Door>(*machine_);
  game_ = std::make_unique<Game>(*machine_, *door_);
  const int code = RunProgram(machine_->exits(), [&] { game_->Run(); });
  if (line_) callerBytes_ = line_->output();
  return code;
}

std::string GameRun::ConsoleRows() const { return RowsText(machine_->console(), 1, 24); }

std::string GameRun::ScreenText() const { return ConsoleRows(); }

std::string GameRun::PlayerFileBytes() const { return test::ReadFileBytes(LordDir() / "PLAYER.DAT"); }

std::optional<std::string> GameRun::GameFile(const std::string& name) const {
  if (!std::filesystem::exists(GameDir() / name)) return std::nullopt;
  return test::ReadFileBytes(GameDir() / name);
}

void GameRun::WriteGameFile(const std::string& name, const std::string& bytes) const {
  test::WriteFileBytes(GameDir() / name, bytes);
}

void GameRun::RemoveGameFile(const std::string& name) const { std::filesystem::remove(GameDir() / name); }

void GameRun::WriteLordFile(const std::string& name, const std::string& bytes) const {
  test::WriteFileBytes(LordDir() / name, bytes);
}

}  // namespace varn::game_test
