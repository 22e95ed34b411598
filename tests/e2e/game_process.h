// The real varn as LORD starts it: in a temporary LORD installation made by the
// demo generator, the binary copied into the game's directory, the caller on a
// pair of pipes, optionally under faketime for another date.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_machine.h"

namespace varn::test {

inline std::string VarnBinary() { return VARN_BINARY_DIR "/apps/varn"; }

// DIR/lord and DIR/varn, made by demo/make_demo.py.
class DemoInstallation {
 public:
  static constexpr std::chrono::seconds kGeneratorPatience{120};  // a hang guard: it takes a moment

  // copyVarn false leaves the game's directory without a program, for one
  // installed another way.
  explicit DemoInstallation(const std::string& generatorArgs = "--player=0 --remote", bool copyVarn = true) {
    Generate(generatorArgs);
    if (copyVarn) {
      // A game directory as varn-gamedir makes it: LORD starts VARN.EXE.
      std::filesystem::copy_file(VarnBinary(), GameDir() / "varn");
      std::filesystem::create_symlink("varn", GameDir() / "VARN.EXE");
    }
  }
  void Generate(const std::string& generatorArgs) const {
    const std::string command =
        "python3 " VARN_SOURCE_DIR "/demo/make_demo.py " + dir_.str() + " " + generatorArgs + " >/dev/null";
    if (RunCommand(command, kGeneratorPatience).code != 0) throw std::runtime_error("make_demo.py failed: " + command);
  }
  std::filesystem::path LordDir() const { return dir_.path() / "lord"; }
  std::filesystem::path GameDir() const { return dir_.path() / "varn"; }
  std::string Read(const std::filesystem::path& path) const { return ReadFileBytes(path); }
  std::optional<std::string> GameFile(const std::string& name) const {
    if (!std::filesystem::exists(GameDir() / name)) return std::nullopt;
    return ReadFileBytes(GameDir() / name);
  }

 private:
  TempDir dir_;
};

// libfaketime's library, where Debian puts it for this machine's architecture.
inline std::string FakeTimeLibrary() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib/i386-linux-gnu",
                          "/usr/lib/arm-linux-gnueabihf", "/usr/lib"}) {
    const std::string path = std::string(dir) + "/faketime/libfaketime.so.1";
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  return "libfaketime.so.1";
}

class VarnProcess {
 public:
  static constexpr std::chrono::seconds kPatience{30};

  struct Options {
    std::vector<std::string> args = {"1"};
    std::string program = "varn";  // in the game's directory, as LORD's list names it
    std::optional<std::string>
        fakeTime;  // libfaketime's form: "@2026-12-23 12:00:00" runs, no "@" stands still
    // A file holding that form, read again at every look at the clock: the
    // test steps the program's clock by rewriting it (fakeTime must be unset).
    std::optional<std::string> fakeTimeFile;
    // Descriptors of the test it inherits at their numbers (the caller's
    // connection of --line=telnet:FD); every other one beyond 0-2 is closed.
    std::vector<int> inherited;
  };

  VarnProcess(const std::filesystem::path& lordDir, const Options& options) : child_(Launch(lordDir, options)) {}

  void Send(const std::string& keys) {
    if (!child_.Send(keys)) throw std::runtime_error("write to varn failed");
  }
  // A signal to the program, as the BBS or the system sends one.
  void Signal(int signal) const { child_.Signal(signal); }
  // The caller hangs up.
  void HangUp() { child_.CloseInput(); }
  // Reads output until it holds text after `from`, or the program ends, or patience runs out.
  bool WaitFor(const std::string& text, std::size_t from = 0) {
    return child_.WaitUntil([&] { return child_.out().find(text, from) != std::string::npos; }, kPatience);
  }
  // Waits for the end; the exit code (or 128 + signal). A program still
  // running after the patience is killed.
  int Wait() {
    if (const std::optional<int> code = child_.Wait(kPatience)) return *code;
    child_.Kill();
    return child_.Wait(kPatience).value_or(128 + SIGKILL);
  }
  // Takes whatever output has arrived, without waiting.
  void TakeAvailable() { child_.Pump(0); }
  const std::string& output() const { return child_.out(); }
  const std::string& errors() const { return child_.err(); }

 private:
  static ChildLaunch Launch(const std::filesystem::path& lordDir, const Options& options) {
    ChildLaunch launch;
    launch.directory = lordDir.string();
    launch.argv = {(lordDir.parent_path() / "varn" / options.program).string()};
    launch.argv.insert(launch.argv.end(), options.args.begin(), options.args.end());
    for (int fd : options.inherited) launch.descriptors.emplace_back(fd, fd);
    if (options.fakeTime || options.fakeTimeFile) {
      launch.environment.emplace_back("FAKETIME_DONT_FAKE_MONOTONIC", "1");
      // A sanitizer build's runtime wants to be the first library; libfaketime
      // goes before it, which does it no harm.
      const char* asan = std::getenv("ASAN_OPTIONS");
      launch.environment.emplace_back(
          "ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0");
      // libfaketime preloaded directly: the faketime wrapper's shared clock
      // needs a named semaphore per process, and many runs started at once
      // collide on those names ("sem_open: File exists").
      if (options.fakeTime) {
        launch.environment.emplace_back("FAKETIME", *options.fakeTime);
      } else {
        launch.environment.emplace_back("FAKETIME_TIMESTAMP_FILE", *options.fakeTimeFile);
        launch.environment.emplace_back("FAKETIME_NO_CACHE", "1");
      }
      launch.environment.emplace_back("LD_PRELOAD", FakeTimeLibrary());
    }
    return launch;
  }

  ChildProcess child_;
};

}  // namespace varn::test
