// A setup program on a fresh test machine, in its own current directory, fed a
// script of keys; a run stops where the program waits for a key the script lacks.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/host/files/posix_files.h"
#include "platform/machine/machine.h"
#include "platform/text/text_case.h"
#include "setup/setup_program.h"
#include "support/scripted_host.h"
#include "support/test_machine.h"

namespace varn::test {

// The real file system, with chosen files refusing to be replaced or read.
class FaultyFiles : public FileSystem {
 public:
  std::string failReplace;  // last path component, any case; empty for none
  std::string failRead;
  // From the vanishAt-th open of the file named vanish on, it is not there.
  std::string vanish;
  int vanishAt = 0;

  std::string Resolve(std::string_view p) override { return real_.Resolve(p); }
  bool FileExists(std::string_view p) override { return real_.FileExists(p); }
  bool DirectoryExists(std::string_view p) override { return real_.DirectoryExists(p); }
  std::unique_ptr<File> Open(std::string_view p, OpenMode mode) override {
    if (Names(p, vanish) && ++vanishOpens_ >= vanishAt) return nullptr;
    auto file = real_.Open(p, mode);
    if (file && Names(p, failRead)) return std::make_unique<UnreadableFile>(std::move(file));
    return file;
  }
  std::optional<std::string> ReadWhole(std::string_view p) override { return real_.ReadWhole(p); }
  bool ReplaceWhole(std::string_view p, std::string_view contents) override {
    return !Names(p, failReplace) && real_.ReplaceWhole(p, contents);
  }
  bool Remove(std::string_view p) override { return real_.Remove(p); }
  std::string ProgramPath() override { return real_.ProgramPath(); }
  std::string CurrentDirectory() override { return real_.CurrentDirectory(); }

 private:
  // Opens, but every read gives nothing, as a failing disk does.
  struct UnreadableFile : File {
    explicit UnreadableFile(std::unique_ptr<File> f) : inner(std::move(f)) {}
    std::size_t ReadAt(std::int64_t, void*, std::size_t) override { return 0; }
    bool WriteAt(std::int64_t o, const void* d, std::size_t n) override { return inner->WriteAt(o, d, n); }
    std::int64_t Size() override { return inner->Size(); }
    bool Sync() override { return inner->Sync(); }
    std::unique_ptr<File> inner;
  };
  static bool Names(std::string_view path, const std::string& name) {
    if (name.empty()) return false;
    const PathParts parts = SplitDosPath(path);
    return !parts.components.empty() && EqualsIgnoreCase(parts.components.back(), name);
  }
  int vanishOpens_ = 0;
  host::PosixFileSystem real_{VARN_BINARY_DIR "/varncfg"};
};

// Thrown by the host when the program waits for a key with the keyboard
// empty and no step left: the run stops there.
struct OutOfKeys {};

struct SetupRun {
  TempDir dir{true};  // first: the program opens VARN.CFG by the bare name

  SetupRun() {
    // Each time the program waits for a key with the keyboard empty, the next
    // step runs (it looks at the screen, pushes keys).
    host.outOfSteps = [] { throw OutOfKeys{}; };
    auto files = std::make_unique<FaultyFiles>();
    faults = files.get();
    machine = std::make_unique<Machine>(std::make_unique<ManualClock>(), std::move(files));
    machine->SetHost(&host);
    program = std::make_unique<SetupProgram>(*machine);
  }

  void Keys(const std::string& keys) { machine->keyboard().Push(keys); }
  // Runs when the program next waits for a key that is not there.
  void AtWait(std::function<void()> step) { host.AtWait(std::move(step)); }

  // Runs MainMenu on the keys; the exit code, or nothing when the program is
  // left waiting for another key.
  std::optional<int> Run(const std::string& keys) {
    machine->keyboard().Push(keys);
    try {
      return RunProgram(machine->exits(), [&] { program->MainMenu(); });
    } catch (const OutOfKeys&) {
      return std::nullopt;  // the script ran out
    }
  }
  // Runs one operation the same way.
  std::optional<int> Call(const std::string& keys, void (SetupProgram::*operation)()) {
    machine->keyboard().Push(keys);
    try {
      return RunProgram(machine->exits(), [&] { (program.get()->*operation)(); });
    } catch (const OutOfKeys&) {
      return std::nullopt;
    }
  }

  // A screen row without its trailing blanks.
  std::string Row(int row) const {
    std::string text = machine->console().RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // The whole screen, one row a line, trailing blanks and rows dropped.
  std::string Screen() const {
    std::string text;
    for (int r = 1; r <= Console::kRows; ++r) text += Row(r) + "\n";
    text.erase(text.find_last_not_of('\n') + 1);
    return text;
  }
  std::uint8_t AttrAt(int column, int row) const { return machine->console().At(column, row).attr; }

  void WriteConfig(const std::string& text) const { dir.Write("VARN.CFG", text); }
  std::string Config() const { return dir.Read("VARN.CFG"); }

  test::ScriptedHost host;
  std::unique_ptr<Machine> machine;
  FaultyFiles* faults = nullptr;
  std::unique_ptr<SetupProgram> program;
};

inline std::string Separator() {
  std::string text;
  for (int i = 0; i < 77; ++i) text.push_back(i % 2 == 0 ? '-' : '=');
  return text;
}

}  // namespace varn::test
