// 1 MiB sent through ComPort with the default (UART) driver to a pipe, beside
// cat of the same bytes to the same kind of pipe, in one run; with the system
// calls each made (strace -c) when strace is there. Prints Markdown table rows
// in bench.py's columns.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "comm/com_port.h"
#include "platform/host/files/posix_files.h"
#include "platform/host/lines/caller_line.h"
#include "platform/host/lines/stdio_line.h"
#include "platform/host/session/wall_clock.h"
#include "platform/machine/machine.h"
#include "support/child_process.h"

namespace {

constexpr std::size_t kBytes = 1 << 20;
// A hang guard only: cat copies the file in well under a second.
constexpr std::chrono::seconds kCatPatience{60};

std::string Payload() {
  std::string s(kBytes, '\0');
  for (std::size_t i = 0; i < kBytes; ++i) s[i] = static_cast<char>((i * 31 + (i >> 8)) & 0xFF);
  return s;
}

// Sends the payload through ComPort to outFd; returns the line's system calls.
// In texts of `text` bytes (SendText, the block path), or byte by byte when 0.
long SendThroughComPort(const std::string& payload, int outFd, std::size_t text = 0) {
  using namespace varn;
  int idle[2];
  if (::pipe(idle) != 0) std::exit(1);  // input nobody writes to
  Machine machine(std::make_unique<host::WallClock>(), std::make_unique<host::PosixFileSystem>("/tmp/varn"));
  host::HostSession session;
  machine.SetHost(&session);
  host::StdioLine line(host::Sys::Real(), idle[0], outFd);
  host::WireCallerLine(line, machine, session);
  ComPort port(machine);
  port.SetPortTable(port.GetPortTable());
  port.OpenPort(1);
  port.SetSpeed(115200);
  if (text == 0) {
    for (char c : payload) port.SendByte(static_cast<std::uint8_t>(c));
  } else {
    for (std::size_t at = 0; at < payload.size(); at += text)
      port.SendText(std::string_view(payload).substr(at, text));
  }
  port.DrainOutput();
  port.ClosePort(1);
  const long calls = line.syscalls();
  host::UnwireCallerLine(line, machine, session);
  ::close(idle[0]);
  ::close(idle[1]);
  return calls;
}

// Milliseconds for body() writing to a pipe that a thread drains.
template <typename Body>
double TimeToPipe(Body body) {
  int p[2];
  if (::pipe(p) != 0) std::exit(1);
  std::size_t drained = 0;
  std::thread reader([&] {
    char block[65536];
    ssize_t n;
    while ((n = ::read(p[0], block, sizeof block)) > 0) drained += static_cast<std::size_t>(n);
  });
  const auto start = std::chrono::steady_clock::now();
  body(p[1]);
  ::close(p[1]);
  reader.join();
  const auto end = std::chrono::steady_clock::now();
  ::close(p[0]);
  if (drained != kBytes)
    std::fprintf(stderr, "bench_comm_throughput: %zu bytes arrived, not %zu\n", drained, kBytes);
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void Cat(const std::string& file, int outFd) {
  varn::test::ChildLaunch launch;
  launch.argv = {"cat", file};
  launch.in = launch.err = varn::test::Stream::kInherit;
  launch.descriptors = {{1, outFd}};
  varn::test::ChildProcess(launch).Wait(kCatPatience);
}

// "calls" total and the write count from strace -c's summary.
std::string StraceSummary(const std::string& command) {
  const std::string out = "/tmp/varn-bench-strace-" + std::to_string(::getpid());
  const std::string line = "strace -f -c -o " + out + " " + command + " | cat > /dev/null";
  if (std::system(line.c_str()) != 0) return "n/a";
  std::ifstream in(out);
  std::string row, total, writes = "0";
  while (std::getline(in, row)) {
    if (row.find(" write") != std::string::npos && row.find("writev") == std::string::npos) {
      char name[64];
      double pct, secs;
      long usecs, calls;
      if (std::sscanf(row.c_str(), "%lf %lf %ld %ld", &pct, &secs, &usecs, &calls) == 4)
        writes = std::to_string(calls);
      (void)name;
    }
    if (row.find("total") != std::string::npos) {
      double pct, secs;
      long usecs, calls;
      if (std::sscanf(row.c_str(), "%lf %lf %ld %ld", &pct, &secs, &usecs, &calls) == 4)
        total = std::to_string(calls);
    }
  }
  std::remove(out.c_str());
  return total.empty() ? "n/a" : total + " calls, " + writes + " writes";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string payload = Payload();
  if (argc > 1 && std::string(argv[1]) == "--send-only") {
    SendThroughComPort(payload, 1);
    return 0;
  }
  const std::string file = "/tmp/varn-bench-payload-" + std::to_string(::getpid());
  std::ofstream(file, std::ios::binary).write(payload.data(), static_cast<std::streamsize>(payload.size()));

  // Best of three each, interleaved, so both see the same machine.
  double ours = 1e30, texts = 1e30, cat = 1e30;
  long calls = 0;
  for (int round = 0; round < 3; ++round) {
    ours = std::min(ours, TimeToPipe([&](int fd) { calls = SendThroughComPort(payload, fd); }));
    texts = std::min(texts, TimeToPipe([&](int fd) { SendThroughComPort(payload, fd, 1024); }));
    cat = std::min(cat, TimeToPipe([&](int fd) { Cat(file, fd); }));
  }
  std::printf(
      "| comm: 1 MiB through ComPort (UART driver) byte by byte to a pipe, vs cat | %.1f ms | %.1f ms | %.1f "
      "|\n",
      ours, cat, ours / cat);
  std::printf(
      "| comm: 1 MiB through ComPort (UART driver) in 1 KiB texts to a pipe, vs cat | %.1f ms | %.1f ms | "
      "%.1f |\n",
      texts, cat, texts / cat);
  std::printf("| comm: line system calls per KiB sent through ComPort | %.2f | - | - |\n",
              static_cast<double>(calls) / (kBytes / 1024.0));
  if (std::system("command -v strace >/dev/null 2>&1") == 0) {
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    char path[4096] = {};
    const ssize_t n = ::readlink(self.c_str(), path, sizeof path - 1);
    const std::string me = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(argv[0]);
    std::printf("| comm: strace -c, 1 MiB through ComPort vs cat | %s | %s | - |\n",
                StraceSummary(me + " --send-only").c_str(), StraceSummary("cat " + file).c_str());
  }
  std::remove(file.c_str());
  return 0;
}
