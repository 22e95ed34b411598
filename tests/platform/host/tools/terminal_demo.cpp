// Draws the demo screen through the console and the host terminal, then shows
// every key read, logging each to the file named by its argument ("ready" once
// the screen is out, the key's number, "exit" from its exit procedure).
// "--abort-after-ready" crashes it on purpose once the screen is out.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/files/posix_files.h"
#include "platform/host/session/host_session.h"
#include "platform/host/session/wall_clock.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/tools/demo_screen.h"
#include "platform/machine/machine.h"

namespace {

void Log(const char* path, const std::string& line) {
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const char* log = argv[1];
  const bool abortAfterReady = argc > 2 && std::string(argv[2]) == "--abort-after-ready";
  varn::Machine machine(std::make_unique<varn::host::WallClock>(),
                        std::make_unique<varn::host::PosixFileSystem>(argv[0]));
  varn::host::HostSession session;
  machine.SetHost(&session);
  varn::host::HostTerminal terminal(machine, session);
  return varn::RunProgram(machine.exits(), [&] {
    if (!terminal.Start()) varn::EndProgram(3);
    machine.exits().Install([log] { Log(log, "exit"); });
    varn::test::DrawDemoScreen(machine.console());
    machine.Flush();
    Log(log, "ready");
    if (abortAfterReady) std::abort();
    for (;;) {
      const std::uint8_t key = machine.ReadKey();
      varn::test::ShowKey(machine.console(), key);
      machine.Flush();
      Log(log, std::to_string(key));
    }
  });
}
