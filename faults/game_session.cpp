#include "faults/game_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "door/io/door.h"
#include "game/game.h"
#include "game/player_record.h"
#include "game/visit_record.h"
#include "platform/host/files/posix_files.h"
#include "platform/host/lines/caller_line.h"
#include "platform/host/session/host_session.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "support/scripted_host.h"

namespace varn::faults {

namespace {

std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// How many times the program may wait after the caller has gone before the run
// counts as stuck (a door that never notices the hang-up).
constexpr int kWaitsAfterHangUp = 2000;
constexpr int kFarPipeSize = 1 << 20;
constexpr Date kToday{2026, 12, 21, 1};

// The machine's host: the real session underneath, and the scripted caller on
// the far ends of the pipes, who answers only when the game waits for a key.
class ScriptedCaller {
 public:
  ScriptedCaller(host::HostSession& session, Door& door, host::CallerLine& line, int farIn, int farOut,
                 std::string keys, SessionResult& result, const std::function<void()>& onKeyWait)
      : session_(session),
        door_(door),
        line_(line),
        farIn_(farIn),
        farOut_(farOut),
        keys_(std::move(keys)),
        result_(result),
        onKeyWait_(onKeyWait) {
    host_.onFlush = [this] {
      session_.Flush();
      Collect();
    };
    host_.onPoll = [this] {
      session_.Poll();
      Collect();
    };
    host_.onLogLine = [this](std::string_view line) { result_.localLines += std::string(line) + "\n"; };
    host_.onWait = [this](int) { AtWait(); };
  }
  HostLink& host() { return host_; }
  void Collect() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(farIn_, buffer, sizeof buffer)) > 0;)
      result_.callerBytes.append(buffer, static_cast<std::size_t>(n));
  }
  void CloseFarEnd() {
    if (farOut_ >= 0) ::close(farOut_);
    farOut_ = -1;
  }
  static constexpr int kStuckExit = 98;

 private:
  void AtWait() {
    session_.Wait(0);
    Collect();
    if (farOut_ < 0) {
      if (++waitsAfterHangUp_ > kWaitsAfterHangUp) {
        result_.stuck = true;
        EndProgram(kStuckExit);
      }
      return;
    }
    // The door's own waits while it starts (the RIP query) get no key.
    if (door_.ProgramName() != Game::kProgramName) return;
    if (line_.ByteWaiting()) return;  // a key handed over and not taken yet
    if (next_ >= keys_.size()) {
      result_.scriptRanOut = true;
      ::close(farOut_);  // the caller hangs up
      farOut_ = -1;
      return;
    }
    if (onKeyWait_) onKeyWait_();
    [[maybe_unused]] const ssize_t n = ::write(farOut_, &keys_[next_++], 1);
  }

  test::ScriptedHost host_;
  host::HostSession& session_;
  Door& door_;
  host::CallerLine& line_;
  int farIn_;
  int farOut_;
  std::string keys_;
  std::size_t next_ = 0;
  int waitsAfterHangUp_ = 0;
  SessionResult& result_;
  const std::function<void()>& onKeyWait_;
};

}  // namespace

GameSession::GameSession() : root_(false) {
  std::filesystem::create_directories(LordDir());
  std::filesystem::create_directories(GameDir());
  for (int i = 0; i < kPlayers; ++i) {
    PlayerRecord r;
    for (std::size_t b = 0; b < PlayerRecord::kSize; ++b)
      r.data()[b] = static_cast<std::uint8_t>(b * 5 + i * 11 + 3);
    r.SetGold(1000 + i);
    r.SetLevel(5);
    r.SetGems(255);  // so an award of gems changes both bytes of the field
    r.SetClass(static_cast<std::uint8_t>(PlayerClass::kDeathKnight));
    for (std::size_t offset : {PlayerRecord::kDeathKnightUsesOffset, PlayerRecord::kMysticalUsesOffset,
                               PlayerRecord::kThievingUsesOffset})
      r.SetSkillUses(offset, 0);
    originalPlayers_ += r.ToBytes();
  }
  test::WriteFileBytes(LordDir() / "PLAYER.DAT", originalPlayers_);
  test::WriteFileBytes(LordDir() / "node1.dat", CrLf({"BBSTYPE DOORSYS", "STATUS ON", "COMPORT 1"}));
  test::WriteFileBytes(LordDir() / "INFO.1",
                       CrLf({std::to_string(kCaller), "3", "1", "0", "60", "Faulty Knight", "Faulty Knight",
                             "", "1", "38400", "0", "0", "0", "0"}));
  test::WriteFileBytes(LordDir() / "JOUST.ANS", "\x1b[1;33mJOUST\x1b[0m\r\n");
  test::WriteFileBytes(GameDir() / "VARN.CFG",
                       CrLf({"Fault BBS", "Sysop", LordDir().string(), GameDir().string()}));
}

void GameSession::ResetDoneToday() {
  test::WriteFileBytes(GameDir() / kDayFileName, CrLf({std::to_string(DayStamp(kToday))}));
  VisitRecord fresh;
  fresh.directory = GameDir().string();
  test::WriteFileBytes(GameDir() / kVisitFileName, fresh.Encode());
}

std::string GameSession::Read(const std::filesystem::path& path) const { return test::ReadFileBytes(path); }

SessionResult GameSession::Run(const std::string& keys, const std::vector<Fault>& plan) {
  SessionResult result;
  int toLine[2], fromLine[2];
  if (::pipe2(toLine, O_CLOEXEC) != 0 || ::pipe2(fromLine, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  ::fcntl(fromLine[0], F_SETFL, O_NONBLOCK);
  ::fcntl(fromLine[0], F_SETPIPE_SZ, kFarPipeSize);
  result.lineFd = fromLine[1];

  sys_ = std::make_unique<FaultSys>();
  for (Fault f : plan) {
    if (f.fd == kLineFd) f.fd = fromLine[1];
    if (f.fd == kLineInFd) f.fd = toLine[0];
    sys_->Add(f);
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(LordDir());  // INFO.<node> and JOUST.ANS are looked up here
  {
    Machine machine(std::make_unique<ManualClock>(kToday, TimeOfDay{12, 0, 0, 0}),
                    std::make_unique<host::PosixFileSystem>((GameDir() / "varn").string(), *sys_));
    machine.args() = {"1"};
    host::HostSession session(*sys_);
    host::CallerLine line(*sys_, toLine[0], fromLine[1]);
    host::WireCallerLine(line, machine, session);
    Door door(machine);
    ScriptedCaller caller(session, door, line, fromLine[0], toLine[1], keys, result, onKeyWait);
    machine.SetHost(&caller.host());
    Game game(machine, door);
    result.exitCode = RunProgram(machine.exits(), [&] {
      try {
        game.Run();
      } catch (const RuntimeError& e) {
        result.runtimeError = e.File() + ": " + e.Failure();
        throw;
      }
    });
    caller.Collect();
    caller.CloseFarEnd();
    host::UnwireCallerLine(line, machine, session);
    machine.SetHost(nullptr);
  }
  std::filesystem::current_path(previous);
  ::close(toLine[0]);
  ::close(fromLine[0]);
  ::close(fromLine[1]);
  return result;
}

}  // namespace varn::faults
