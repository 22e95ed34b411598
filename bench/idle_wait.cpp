// bench_idle_wait: the door's key wait on a real host. A door (bench_door_probe)
// runs with the caller on pipes; measured side by side with cat on the same
// kind of pipes as the reference:
//   - CPU time (the scheduler's nanoseconds) and wake-ups while the node waits
//     for a key (cat: blocked in read);
//   - key-to-answer latency over 200 keys: a key written to the line until the
//     door's answer is read back (cat: the byte echoed), median and p99.
// Usage: bench_idle_wait <path of bench_door_probe> [seconds] [keys]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

using varn::test::ChildProcess;
using varn::test::ChildLaunch;

std::unique_ptr<ChildProcess> Spawn(const std::vector<std::string>& argv, const std::string& dir) {
  ChildLaunch launch;
  launch.argv = argv;
  launch.directory = dir;
  launch.err = varn::test::Stream::kNull;
  return std::make_unique<ChildProcess>(launch);
}

void Stop(ChildProcess& c) {
  c.CloseInput();
  c.CloseOutput();
  c.Signal(SIGTERM);
  c.Wait(std::chrono::seconds(5));
}

// Time the process has run on a CPU, in milliseconds: the scheduler's own
// count in nanoseconds (/proc/PID/schedstat), not the 10 ms ticks of stat.
double CpuMs(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  schedstat >> ns;
  return static_cast<double>(ns) / 1e6;
}

// Times the process went to sleep of its own accord: its wake-ups.
long WakeUps(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return 0;
}

// Reads the child's output until text has arrived in what was read since the call began.
bool ReadUntil(ChildProcess& c, const std::string& text, std::chrono::milliseconds limit) {
  const std::size_t from = c.out().size();
  return c.WaitUntil([&] { return c.out().find(text, from) != std::string::npos; }, limit);
}

struct Latency {
  double median = 0, p99 = 0;
};

Latency Measure(ChildProcess& c, int keys, bool door) {
  std::vector<double> us;
  for (int i = 0; i < keys; ++i) {
    const char key = static_cast<char>('a' + i % 16);  // a..p: never Q, P or F
    const std::string answer = door ? std::string("Key: ") + key : std::string(1, key);
    const auto start = Clock::now();
    if (!c.Send(std::string(1, key))) std::exit(1);
    if (!ReadUntil(c, answer, std::chrono::seconds(5))) {
      std::fprintf(stderr, "no answer to key %d\n", i);
      std::exit(1);
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a typing caller, not a flood
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <bench_door_probe> [seconds] [keys]\n", argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::string probe = std::filesystem::absolute(argv[1]).string();
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  const int keys = argc > 3 ? std::atoi(argv[3]) : 200;

  char pattern[] = "/tmp/varn-bench-idle-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  std::ofstream(dir + "/node1.dat") << "\r\n";
  std::ofstream(dir + "/info.1") << "2\r\n3\r\nx\r\nx\r\n42\r\nBench Caller\r\nx\r\nx\r\n1\r\n19200\r\n0\r\n";

  const auto doorProcess = Spawn({probe, "1"}, dir);
  const auto catProcess = Spawn({"cat"}, dir);
  ChildProcess& door = *doorProcess;
  ChildProcess& cat = *catProcess;
  if (!ReadUntil(door, "CP437", std::chrono::seconds(10))) {
    std::fprintf(stderr, "the door never reached its key wait\n");
    return 1;
  }
  // Idle: both wait side by side for the same time.
  const double door0 = CpuMs(door.pid()), cat0 = CpuMs(cat.pid());
  const long doorWakes0 = WakeUps(door.pid()), catWakes0 = WakeUps(cat.pid());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double doorIdle = CpuMs(door.pid()) - door0, catIdle = CpuMs(cat.pid()) - cat0;
  const long doorWakes = WakeUps(door.pid()) - doorWakes0, catWakes = WakeUps(cat.pid()) - catWakes0;

  const Latency doorLatency = Measure(door, keys, true);
  const Latency catLatency = Measure(cat, keys, false);
  Stop(door);
  Stop(cat);
  std::filesystem::remove_all(dir);

  std::printf("| measure | door | cat (reference) | ratio |\n|---|---|---|---|\n");
  std::printf("| CPU while waiting %d s for a key | %.2f ms (%.4f%% of a core) | %.2f ms | - |\n", seconds,
              doorIdle, 100.0 * doorIdle / (seconds * 1000.0), catIdle);
  std::printf("| wake-ups while waiting %d s for a key | %.1f a second | %.1f a second | - |\n", seconds,
              static_cast<double>(doorWakes) / seconds, static_cast<double>(catWakes) / seconds);
  std::printf("| key to answer, median of %d | %.0f us | %.0f us | %.1f |\n", keys, doorLatency.median,
              catLatency.median, doorLatency.median / catLatency.median);
  std::printf("| key to answer, p99 of %d | %.0f us | %.0f us | %.1f |\n", keys, doorLatency.p99,
              catLatency.p99, doorLatency.p99 / catLatency.p99);
  return 0;
}
