// A caller's key in the steady state allocates nothing and reads the clock
// only where it must: the whole program (the game, the door, the machine and
// its devices) runs in-process on a clock that moves a second a key, and every
// operator new and clock reading made between two keys of a repeated loop is
// counted. This binary replaces the global operator new for that; the doubles
// here (the typist host, the line) allocate nothing while the program runs,
// so the count is the program's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "door/io/door.h"
#include "game/game.h"
#include "game/game_harness.h"
#include "platform/devices/clock.h"
#include "platform/devices/line.h"
#include "platform/host/files/posix_files.h"
#include "platform/machine/host_link.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  const auto a = static_cast<std::size_t>(align);
  void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace varn::game_test {
namespace {

// The caller's end of the line in fixed storage: the key typed next, and the
// last bytes the program sent (a ring), with their count.
class FixedLine : public Line {
 public:
  FixedLine() { signals_.dcd = signals_.cts = signals_.dsr = true; }

  std::optional<std::uint8_t> Receive() override {
    if (!waiting_) return std::nullopt;
    waiting_ = false;
    return key_;
  }
  bool ByteWaiting() override { return waiting_; }
  void Send(std::uint8_t byte) override {
    sent_[sentCount_ % sent_.size()] = static_cast<char>(byte);
    ++sentCount_;
  }
  ModemSignals Signals() override { return signals_; }

  void Type(char key) {
    key_ = static_cast<std::uint8_t>(key);
    waiting_ = true;
    NoteEvent();
  }
  void HangUp() {
    signals_.dcd = false;
    NoteEvent();
  }
  long SentCount() const { return sentCount_; }
  // The last n bytes sent, at most the ring's size (outside the counted
  // window: this allocates).
  std::string SentTail(std::size_t n) const {
    const auto count = static_cast<long>(std::min({n, sent_.size(), static_cast<std::size_t>(sentCount_)}));
    std::string tail;
    for (long i = sentCount_ - count; i < sentCount_; ++i)
      tail.push_back(sent_[static_cast<std::size_t>(i) % sent_.size()]);
    return tail;
  }

 private:
  ModemSignals signals_;
  std::uint8_t key_ = 0;
  bool waiting_ = false;
  std::array<char, 4096> sent_{};
  long sentCount_ = 0;
};

// The manual clock, its readings counted inside the window.
class CountingClock : public ManualClock {
 public:
  using ManualClock::ManualClock;
  std::int64_t MonotonicMs() override {
    if (gCounting) ++monotonicReads;
    return ManualClock::MonotonicMs();
  }
  TimeOfDay Now() override {
    if (gCounting) ++wallReads;
    return ManualClock::Now();
  }
  Date Today() override {
    if (gCounting) ++wallReads;
    return ManualClock::Today();
  }
  long monotonicReads = 0, wallReads = 0;
};

// Types the script's keys one at a time, each when the game waits for one,
// moving the clock a second and a bit before each; counts the allocations
// from the handing over of key `from` to that of key `to`, then hangs up once
// the script is done.
class Typist : public HostLink {
 public:
  Typist(FixedLine& line, ManualClock& clock, const Door& door, std::string_view keys, std::size_t from,
         std::size_t to)
      : line_(line), clock_(clock), door_(door), keys_(keys), from_(from), to_(to) {}

  void Flush() override {}
  void Poll() override {}
  void Wait(int) override { AtWait(); }
  void Idle(const IdleState&) override { AtWait(); }
  void LogLine(std::string_view) override {}

  static constexpr std::size_t kTail = 64;
  long SentAtFrom() const { return sentAtFrom_; }
  long SentAtTo() const { return sentAtTo_; }
  // The last bytes the caller had been sent when key `to` was due.
  const std::string& TailAtTo() const { return tailAtTo_; }

 private:
  static constexpr int kHangupWaits = 1000;
  static constexpr std::int64_t kMsPerKey = 1100;  // the status line's clock moves at every key

  void AtWait() {
    // The door's own waits while it starts get no key, nor a wait with the
    // last key not taken yet.
    if (door_.ProgramName() != Game::kProgramName || line_.ByteWaiting()) return;
    if (next_ == from_) {
      sentAtFrom_ = line_.SentCount();
      gAllocations = 0;
      gCounting = true;
    }
    if (next_ == to_) {
      gCounting = false;
      sentAtTo_ = line_.SentCount();
      tailAtTo_ = line_.SentTail(kTail);
    }
    if (next_ >= keys_.size()) {
      line_.HangUp();
      if (++hangupWaits_ > kHangupWaits) EndProgram(kOutOfKeys);
      return;
    }
    clock_.Advance(kMsPerKey);
    line_.Type(keys_[next_++]);
  }

  FixedLine& line_;
  ManualClock& clock_;
  const Door& door_;
  std::string_view keys_;
  std::size_t from_, to_;
  std::size_t next_ = 0;
  int hangupWaits_ = 0;
  long sentAtFrom_ = -1, sentAtTo_ = -1;
  std::string tailAtTo_;
};

struct SteadyLoop {
  const char* name;
  std::uint8_t playerClass;
  std::string lead;           // the keys that reach the loop, its first rounds included
  std::string round;          // the loop's keys, back where they started
  std::string_view endsWith;  // what the caller has last been sent at the window's end
  int rounds = 20;
  TimeOfDay time{12, 0, 0, 0};  // the draws of a game of chance are seeded from it
};

std::string Repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

// What the window between the loop's first and last key counted.
struct Window {
  long keys = 0, bytesSent = 0, allocations = 0, monotonicReads = 0, wallReads = 0;
  std::string tail;  // the caller's last bytes at its end
};

Window RunLoop(const SteadyLoop& loop) {
  RunOptions options;
  options.players = {FixturePlayer{loop.playerClass, 5}};
  options.joustPicture = false;
  options.time = loop.time;
  GameRun installation(options);  // the files, and the directory the game starts in
  const std::string keys = loop.lead + Repeat(loop.round, loop.rounds);
  auto clock = std::make_unique<CountingClock>(options.date, options.time);
  CountingClock& clockRef = *clock;
  Machine machine(std::move(clock),
                  std::make_unique<host::PosixFileSystem>((installation.GameDir() / "varn").string()));
  machine.args() = {"1"};
  FixedLine line;
  machine.AttachCallerLine(&line);
  Door door(machine);
  Game game(machine, door);
  Typist typist(line, clockRef, door, keys, loop.lead.size(), keys.size());
  machine.SetHost(&typist);
  const int code = RunProgram(machine.exits(), [&] { game.Run(); });
  gCounting = false;
  EXPECT_NE(code, kOutOfKeys) << "the program did not end on the hang-up";
  EXPECT_GE(typist.SentAtTo(), 0) << "the loop's keys were not all taken";
  Window w;
  w.keys = static_cast<long>(loop.round.size()) * loop.rounds;
  w.bytesSent = typist.SentAtTo() - typist.SentAtFrom();
  w.allocations = gAllocations.load();
  w.monotonicReads = clockRef.monotonicReads;
  w.wallReads = clockRef.wallReads;
  w.tail = typist.TailAtTo();
  // The window saw the screens go out, and ended at the loop's prompt.
  EXPECT_GT(w.bytesSent, loop.rounds * 10);
  EXPECT_EQ(w.tail.substr(w.tail.size() - std::min(w.tail.size(), loop.endsWith.size())), loop.endsWith)
      << w.tail;
  return w;
}

const SteadyLoop kLoops[] = {
    // The Training Grounds and an arena's menu in turn.
    {"grounds and arena menus", 1, "DQDQ", "DQ", "Tester\x1b[0;32m? : "},
    // An arena game's refusal (played today) and its pause, back to the menu.
    {"arena refusal", 1, "DJLXJX", "JX", "Tester\x1b[0;32m? : "},
    // The sword fight's prompt, asked again at every other key.
    {"sword fight prompt", 1, "DSXX", "X", "nge: "},
    // A game of chance's prompt at each attempt, asked again at every other key.
    {"dancing flames prompt", 2, "MDXXX", "X", "spell?: "},
    // A game of chance's next attempt: its pause, its number and prompt
    // (from 12:00:12 on this clock the first four attempts miss).
    {"dancing flames attempts", 2, "MDX", "CX", "spell?: ", 3, {12, 0, 12, 0}},
};

TEST(SteadyKeyPath, AKeyInARepeatedLoopAllocatesNothing) {
  for (const SteadyLoop& loop : kLoops) {
    SCOPED_TRACE(loop.name);
    const Window w = RunLoop(loop);
    EXPECT_EQ(w.allocations, 0) << "operator new calls in " << w.keys << " keys";
  }
}

TEST(SteadyKeyPath, AKeyReadsTheClocksOnlyWhereItMust) {
  // Above the host, a key's wait reads the monotonic clock once (the status
  // line's time and the time limit) and the serial port's receiver once (the
  // key's character time); the wall clock is read only to seed a game's draw.
  struct Expected {
    long monotonicPerKey, wallPerRound;
  };
  const Expected expected[] = {{2, 0}, {2, 0}, {2, 2}, {2, 0}, {2, 1}};
  static_assert(std::size(expected) == std::size(kLoops));
  for (std::size_t i = 0; i < std::size(kLoops); ++i) {
    SCOPED_TRACE(kLoops[i].name);
    const Window w = RunLoop(kLoops[i]);
    EXPECT_EQ(w.monotonicReads, expected[i].monotonicPerKey * w.keys);
    EXPECT_EQ(w.wallReads, expected[i].wallPerRound * kLoops[i].rounds);
  }
}

}  // namespace
}  // namespace varn::game_test
