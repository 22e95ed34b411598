// The sysop's terminal drawing the console by difference on a pty, beside cat of
// the very bytes it produced and beside a plain loop replaying its writes, to the
// same kind of pty, in one run: whole menu
// screens redrawn (clear, 22 coloured lines, a flush each) and line-input
// echo (a flush per key). Prints Markdown rows in bench.py's columns.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/files/posix_files.h"
#include "platform/host/session/host_session.h"
#include "platform/host/session/wall_clock.h"
#include "platform/host/terminal/terminal.h"
#include "platform/machine/machine.h"
#include "support/child_process.h"

namespace {

constexpr int kScreens = 500;
// A hang guard only: cat copies the bytes in well under a second.
constexpr std::chrono::seconds kCatPatience{60};
constexpr int kEchoedKeys = 5000;

// Counts what reaches the terminal, and keeps a copy for the reference run.
class CountingSys : public varn::host::Sys {
 public:
  ssize_t Write(int fd, const void* data, std::size_t count) override {
    const ssize_t n = Sys::Write(fd, data, count);
    if (n > 0) {
      ++writes;
      sent.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
      chunks.push_back(static_cast<std::size_t>(n));
    }
    return n;
  }
  long writes = 0;
  std::string sent;
  std::vector<std::size_t> chunks;  // the size of every write, in order
};

void MenuScreens(varn::Machine& machine) {
  varn::Console& console = machine.console();
  for (int s = 0; s < kScreens; ++s) {
    console.SetAttr(0x07);
    console.ClearScreen();
    for (int line = 0; line < 22; ++line) {
      console.SetAttr(static_cast<std::uint8_t>(1 + (line + s) % 15));
      console.Write("  [" + std::string(1, static_cast<char>('A' + line)) + "] Menu entry " +
                    std::to_string(s) + " \xC4\xC4\xC4 gold " + std::to_string(line * 37 + s));
      console.WriteLn();
    }
    machine.Flush();
  }
}

void KeyEcho(varn::Machine& machine) {
  varn::Console& console = machine.console();
  console.ClearScreen();
  for (int k = 0; k < kEchoedKeys; ++k) {
    console.WriteChar(static_cast<std::uint8_t>('a' + k % 26));
    if (k % 70 == 69) console.WriteLn();
    machine.Flush();
  }
}

// A pty whose master a thread drains; ms for body(slave fd).
double TimeOnPty(const std::function<void(int)>& body) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::exit(1);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char block[65536];
    while (true) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        if (::read(master, block, sizeof block) <= 0) break;
      } else if (done) {
        break;
      }
    }
  });
  const auto start = std::chrono::steady_clock::now();
  body(slave);
  const auto end = std::chrono::steady_clock::now();
  done = true;
  reader.join();
  ::close(slave);
  ::close(master);
  return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Run {
  double ms = 0;
  long writes = 0;
  std::string sent;
  std::vector<std::size_t> chunks;
};

Run Draw(const std::function<void(varn::Machine&)>& workload) {
  Run run;
  run.ms = TimeOnPty([&](int tty) {
    CountingSys sys;
    varn::Machine machine(std::make_unique<varn::host::WallClock>(sys),
                          std::make_unique<varn::host::PosixFileSystem>("/tmp/varn", sys));
    varn::host::HostSession session(sys);
    machine.SetHost(&session);
    varn::host::HostTerminal terminal(machine, session, tty, tty);
    if (!terminal.Start()) std::exit(1);
    workload(machine);
    terminal.Stop();
    run.writes = sys.writes;
    run.sent = std::move(sys.sent);
    run.chunks = std::move(sys.chunks);
  });
  return run;
}

double Cat(const std::string& bytes) {
  const std::string file = "/tmp/varn-bench-terminal-" + std::to_string(::getpid());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const double ms = TimeOnPty([&](int tty) {
    varn::test::ChildLaunch launch;
    launch.argv = {"cat", file};
    launch.in = launch.err = varn::test::Stream::kInherit;
    launch.descriptors = {{1, tty}};
    varn::test::ChildProcess(launch).Wait(kCatPatience);
  });
  std::remove(file.c_str());
  return ms;
}

// The same bytes in the same writes, from a plain loop: the floor that the
// system calls alone set.
double Replay(const Run& run) {
  return TimeOnPty([&](int tty) {
    std::size_t at = 0;
    for (std::size_t n : run.chunks) {
      if (::write(tty, run.sent.data() + at, n) != static_cast<ssize_t>(n)) std::exit(1);
      at += n;
    }
  });
}

void Report(const char* what, const std::function<void(varn::Machine&)>& workload, double units,
            const char* unit) {
  // Best of three each, interleaved, so both see the same machine.
  Run best;
  best.ms = 1e30;
  double cat = 1e30, replay = 1e30;
  for (int round = 0; round < 3; ++round) {
    Run run = Draw(workload);
    if (run.ms < best.ms) best = std::move(run);
    cat = std::min(cat, Cat(best.sent));
    replay = std::min(replay, Replay(best));
  }
  std::printf("| platform: %s on a pty, vs cat of the same bytes | %.1f ms | %.1f ms | %.1f |\n", what,
              best.ms, cat, best.ms / cat);
  std::printf(
      "| platform: %s on a pty, vs the same writes replayed by a plain loop | %.1f ms | %.1f ms | %.1f |\n",
      what, best.ms, replay, best.ms / replay);
  std::printf("| platform: %s: bytes to the terminal per %s | %.0f | - | - |\n", what, unit,
              static_cast<double>(best.sent.size()) / units);
  std::printf("| platform: %s: terminal writes per %s | %.2f | - | - |\n", what, unit,
              static_cast<double>(best.writes) / units);
}

}  // namespace

int main() {
  std::printf("| benchmark | VARN | reference (same run) | ratio |\n|---|---|---|---:|\n");
  Report("500 menu screens redrawn", MenuScreens, kScreens, "screen");
  Report("5000 keys echoed, a flush each", KeyEcho, kEchoedKeys, "key");
  return 0;
}
