// A fresh software PC for in-process tests: manual clock, the real file system
// (tests point it at a temporary directory), no host.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/devices/clock.h"
#include "platform/machine/machine.h"

namespace varn::test {

struct TestMachine {
  explicit TestMachine(MachineSettings settings = {}, Date date = {2026, 12, 22}, TimeOfDay time = {12, 0, 0, 0});
  ManualClock* clock = nullptr;  // owned by machine
  std::unique_ptr<Machine> machine;
  Machine& operator*() { return *machine; }
  Machine* operator->() { return machine.get(); }
};

// A temporary directory removed when the object goes; made the process's
// current directory while it lives when chdir is true.
class TempDir {
 public:
  explicit TempDir(bool chdir = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void Write(const std::string& name, const std::string& contents) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  bool chdir_;
};

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& contents);

}  // namespace varn::test
